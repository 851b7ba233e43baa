#pragma once
// Cloud backup's state: the backup pane with the last status, the busy flags and error records of
// the backup operations, the turn-on guide, the stop confirmation, the restore dialog, the last
// pull's counts, and the per-book backup dialog (the shelf) with the backup children still waiting
// to be reaped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/process.h"
#include "desktop/app/app_types.h"
#include "desktop/cloud/sync_wire.h"
#include "desktop/jobs/jobs.h"
#include "desktop/cloud/backup_status.h"

namespace tessomar_desktop {

using cloud::StatusWire;
using sync_wire::SyncFailure;

// The backup pane: a refresh runs, or the last refresh gave a status or the text of why it gave
// none.
struct SyncPane {
  enum class Kind : std::uint8_t { loading, status, error };
  Kind kind = Kind::loading;
  StatusWire status;
  i18n::Phrase error;
  // The status, when the pane holds one.
  const StatusWire* held() const { return kind == Kind::status ? &status : nullptr; }
};

// The turn-on guide: closed, step 1 (what turning on means) or step 2 (the enrolment's result).
enum class SyncGuide : std::uint8_t { closed, intro, result };

// The whole-library enrolment: not run since the guide was opened or closed, running, or finished
// with its closing counts when the run printed them.
struct UploadAll {
  enum class Kind : std::uint8_t { idle, running, finished };
  Kind kind = Kind::idle;
  std::optional<sync_wire::OnAllReceipt> receipt;
  bool running() const { return kind == Kind::running; }
};

// The restore dialog; busy while it reads the catalog or pulls.
struct RestoreDialog {
  std::optional<i18n::Phrase> error;
  bool reading_catalog = false;
  bool pulling = false;
  bool done = false;
  bool catalog_ready = false;
  bool needs_rebuild = false;
  bool busy() const { return reading_catalog || pulling; }
};

// The per-book cloud-backup dialog with its job.
struct ShelfState {
  std::optional<jobs::JobHandle> job;
  std::string path;
  std::string title;
  std::optional<i18n::Phrase> note;
  std::optional<i18n::Phrase> error;
  // The text key of the step the companion last reported, or of the cancelling step.
  std::optional<std::string> step;
  Generation gen = 0;
  // Stops backup of the book; otherwise puts it in.
  bool off = false;
  bool running = false;
  bool cancelling = false;
  bool needs_rebuild = false;
};

struct CloudState {
  std::optional<SyncPane> sync_pane;
  // The status generation: one more at every refresh (two at an account change).
  Generation sync_generation = 0;
  // The job generation: one more only when the account changes; voids every operation's answer.
  Generation sync_job_generation = 0;
  // The number of the newest push: its answer alone may clear `push_busy`.
  Generation push_generation = 0;
  // The last status answer could not be read or did not fit the library.
  bool sync_status_mismatch = false;
  // Turning on, rebuilding or turning off runs.
  bool sync_busy = false;
  bool push_busy = false;
  // A pull of every book or the download of one cloud-only book runs.
  bool pull_busy = false;
  // While a pull of every book runs, once its first line came.
  std::optional<sync_wire::PullProgress> pull_progress;
  // Books created while the status was not known, waiting to be enrolled.
  std::vector<std::string> pending_enrolls;
  UploadAll upload_all;
  std::optional<i18n::Phrase> upload_all_note;
  SyncGuide sync_guide = SyncGuide::closed;
  std::optional<SyncFailure> guide_error;
  std::optional<SyncFailure> backup_error;
  bool stop_dialog_open = false;
  std::optional<RestoreDialog> restore_dialog;
  std::optional<sync_wire::PullReceipt> pull_receipt;
  std::optional<i18n::Phrase> pull_error;
  // The books the last pull could not bring and why, until the author puts the notice away.
  std::vector<sync_wire::FailedBook> pull_failed_books;
  // The cards the last push or pull kept twice (changed on both computers), until the author
  // dismisses the note.
  std::vector<sync_wire::BothKept> both_kept;

  std::optional<ShelfState> shelf;
  Generation shelf_generation = 0;
  // Released backup jobs whose child has not been reaped yet, by project path.
  std::vector<std::pair<std::string, std::shared_ptr<tessomar_common::process::ReapLatch>>> shelf_reaps;
};

}  // namespace tessomar_desktop
