#pragma once
// Cloud backup through the companion's `sync` commands: the status refresh and the backup pane,
// turning backup on with its guide, enrolling books, backing up now, rebuilding, turning backup off
// with its confirmation, the per-book backup dialog (the shelf) with its job, pulling, the restore
// dialog and the download of a cloud-only book.
//
// Every companion call runs off the UI thread. An answer is applied only while the generation it
// captured is current: the status generation for a status refresh, the number of the push for a
// push, the job generation (which moves only when the account changes) for everything else. Turning
// on, rebuilding and turning off exclude each other and a push; one pull or download runs at a time.
// A rebuild, which starts the cloud copy anew, only ever starts from the author's own click on a
// rebuild button. The quit gate holds a quit back while a step of the shelf's job runs: it cancels
// the step once and waits for its child.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"
#include "desktop/app/feature.h"
#include "desktop/cloud/cloud_state.h"
#include "desktop/jobs/jobs.h"
#include "desktop/library/library_state.h"

namespace tessomar_desktop::cloud {

class Cloud : public Feature {
 public:
  explicit Cloud(App& app);

  const CloudState& state() const { return state_; }

  // The status refresh (desktop/cloud/status_ops.cpp): the pane shows loading until the newest
  // refresh answers; a status that fits the library also becomes the library's cloud flags.
  void refresh_sync();
  // Forgets every backup, catalog, restore and per-book dialog state and voids every running job's
  // answer (the account changed). Runs no command and draws nothing.
  void clear_sync_state();
  // The backups, catalogs and jobs of the profile before are the next one's no more.
  void signed_in_changed() override { clear_sync_state(); }
  // The time of the last committed push, as stored (milliseconds since the epoch), read afresh.
  std::optional<std::string> last_push_at() const;

  // Turning on and enrolling (desktop/cloud/enable_ops.cpp). The guide opens only when no other
  // dialog of the window is open; it closes only while no turn-on, rebuild or turn-off runs. A new
  // backup takes the recovery passphrase typed twice in the guide (8 characters at least), which
  // reaches the companion on its standard input only; the inputs are emptied once it is sent.
  void open_sync_guide();
  void confirm_enable();
  void close_sync_guide();
  // Enrols every book of the library (`sync on --all`); one run at a time.
  void upload_all_books();
  // A book was just created in `folder`: it is enrolled when backup runs, queued while the status is
  // not known, and left out while backup is off or paused.
  void auto_enroll_new_book(const std::string& folder);

  // Backing up now and rebuilding (desktop/cloud/push_ops.cpp). What another computer pushed comes
  // in first; the cards changed on both keep both texts and are listed in `both_kept`.
  void backup_now();
  // Backs up now and wraps the key of a backup made before passphrases with the passphrase typed
  // in the two passphrase inputs; refused in the settings' error row while they differ or are
  // shorter than 8 characters.
  void protect_and_back_up();
  // Backs up every book as it stands on this computer over a cloud catalog refused as older than
  // one seen here (the choice the backup's error offers then).
  void back_up_keeping_local();
  void rebuild_sync();
  // The author has read the note of the cards kept twice.
  void dismiss_both_kept();
  // The note of the cards kept twice, one sentence each naming the book, the card and the file
  // beside it; empty when there are none.
  std::string both_kept_text() const;

  // The stop confirmation and turning backup off (desktop/cloud/stop_ops.cpp): refused with a toast
  // over another dialog or while a backup operation runs.
  void open_sync_stop();
  // Closes the stop confirmation; false when it was not open.
  bool close_stop_confirm();
  void turn_off();
  // The per-book cloud-backup dialog (desktop/cloud/shelf_ops.cpp). `open_shelf_on` checks the
  // backup status first; `open_shelf` opens for either mode after the busy checks. A refusal is an
  // information toast. The dialog cannot be closed while its job runs; cancelling kills the job's
  // child, and a book whose child is not reaped yet stays busy.
  void open_shelf(const std::string& path, const std::string& title, bool off);
  void open_shelf_on(const std::string& path, const std::string& title);
  void submit_shelf();
  void cancel_shelf();
  void close_shelf();
  // One event of the dialog's job started at dialog generation `gen` (none: the job's channel
  // closed); `lines` gathers the job's output. True once the job is over for the window.
  bool apply_shelf_event(std::optional<jobs::StreamEvent> event, Generation gen, std::vector<std::string>& lines);
  // A line of the running pull of every book, as it arrives, and the pull's end read as its answer.
  void note_pull_progress(const std::string& line);
  void finish_pull(App& app, Fallible<jobs::Value> answer);

  // A step of the per-book dialog's job is running.
  bool backup_step_running() const;
  // Cancels the running step's child once; what the quit gate waits for: the step's generation and
  // the latch set once its child is reaped (none when the step has no job).
  struct StepWait {
    Generation gen = 0;
    std::shared_ptr<tessomar_common::process::ReapLatch> latch;
  };
  StepWait cancel_backup_step();
  // The wait for the step of generation `gen` is over: the step no longer runs and its job joins
  // those still to be reaped. Nothing when a newer step runs.
  void end_backup_step(Generation gen);
  // Files a released backup job among the jobs still waiting to be reaped.
  void release_backup_job(jobs::JobHandle job, const std::string& path);
  // A backup job of the per-project dialog, or one still being reaped, works on `path` (the
  // library's text, compared byte for byte).
  bool backup_works_on(const std::string& path) const;

  // Pulling and restoring (desktop/cloud/pull_ops.cpp). One pull or download runs at a time; a
  // second is refused with a toast. The restore dialog checks the catalog (bringing the backup
  // identity here when it is missing, unlocked by the passphrase typed in the dialog), then pulls;
  // it cannot be closed while busy.
  void pull_books();
  void open_restore();
  // Closes the restore dialog unless it is busy; false when nothing closed.
  bool close_restore_dialog();
  void submit_restore();
  void repull();
  // Once everything is back: the projects page, unfiltered.
  void show_restored_projects();
  // The cloud menu's download entry: the restore dialog while the catalog is unusable, else a pull.
  void cloud_menu_download();
  // The projects page's notices put away, by the ✕ of any one: the catalog's and the downloads',
  // and the last pull's error and failed books; its receipt only when no book failed.
  void dismiss_project_notices();
  // The projects page's notice of the last pull of every book: the run's own failure, else why each
  // book that failed did, worded now; none while neither is held.
  std::optional<std::string> pull_all_error_text() const;
  // Downloads the cloud-only book `lineage` of the catalog (backed up, its key here) and opens it
  // when it landed in one folder and the author is still on the projects page with no other project
  // opened meanwhile. Refusals are silent.
  void download_project(const std::string& lineage);

  // The cloud catalog the projects page shows (desktop/cloud/catalog_ops.cpp), read for the signed-in
  // account into the library; one read at a time, and a request while one runs queues one more
  // (with `--refresh` when any asked). A catalog this computer's key cannot open rebuilds the backup.
  void refresh_catalog(bool refresh);
  // A click on a tile or a cloud badge of the projects page: the library takes its own actions and
  // this one those of backup. `x`, `y`: the pointer in the window, where the project menu opens.
  void click_tile(const TileClick& click);
  void click_cloud_badge(const BadgeClick& click, float x, float y);

  // Whether a dialog of cloud backup shows: the per-project dialog, the backup guide, the stop
  // confirmation or the restore dialog.
  bool shows_dialog() const;

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // Going to the projects or settings page reads the status afresh, and to the projects page the
  // catalog too; leaving the settings page closes the guide; any screen change closes the stop
  // confirmation.
  void screen_changed(Screen from, Screen to) override;
  bool shows_window_dialog() const override { return !asking_others_ && shows_dialog(); }

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* backup_passphrase_input() const { return backup_passphrase_input_; }
  TextInput* backup_passphrase_again_input() const { return backup_passphrase_again_input_; }
  TextInput* restore_passphrase_input() const { return restore_passphrase_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* backup_passphrase_input_ = nullptr;
  TextInput* backup_passphrase_again_input_ = nullptr;
  TextInput* restore_passphrase_input_ = nullptr;

  // The status answer of the refresh that captured `gen`.
  struct StatusAnswer;
  void apply_status(Generation gen, StatusAnswer answer);
  // Takes the queued enrolments after a status arrived; gives them up with their notice when the
  // status cannot be learned.
  void continue_enrolls();
  void give_up_enrolls();
  // The push behind backup_now, with the passphrase that wraps an unprotected key when given.
  // Tells the books another computer took out of backup while this one still backs them up.
  void note_turned_off_elsewhere(const std::vector<std::string>& titles);
  void push(std::optional<std::string> passphrase, bool keep_local = false);
  // Keeps what a push or pull said it kept twice, and tells the author.
  void note_both_kept(std::vector<sync_wire::BothKept> kept);
  // Carries out the backup action a click on the projects page left to it.
  void carry_out(library::ClickAction action, const std::optional<std::string>& root,
                 const std::optional<std::string>& lineage, const std::string& title);
  // A window dialog of another feature, or a studio overlay, is open.
  bool other_dialog_open() const;
  // The operations of the account that are running: turning on or off, rebuilding, pushing or
  // enrolling every book.
  bool backup_operation_running() const;

  CloudState state_;
  // Set while `other_dialog_open` asks every feature, so this one does not answer for itself.
  mutable bool asking_others_ = false;
};

}  // namespace tessomar_desktop::cloud
