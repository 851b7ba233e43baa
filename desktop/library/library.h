#pragma once
// The project library: the companion's list of projects with the open project's figures, the
// cloud catalog, the projects page (its rows, pages, notices, multi-selection and batch moves to
// the trash), the new-project dialog, the project menu with the settings dialog and the move of one
// project to the trash, the trash page with its purges and the restore of a project, and the long
// actions on whole folders: import, adopting a folder, releasing a project and moving the projects
// folder.
//
// A move of the library, an import, an adoption and a release never work on one folder at the same
// time: each refuses with a toast while another holds it, and only one release runs at a time.
// Every companion call runs off the UI thread; only the newest refresh's answer is applied.

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "common/result.h"
#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/jobs/jobs.h"
#include "desktop/library/library_menus.h"
#include "desktop/library/library_state.h"
#include "desktop/library/rows.h"
#include "desktop/session/open_types.h"
#include "desktop/shell/menus.h"

namespace tessomar_workspace {
struct MoveProgress;
struct MoveReport;
}  // namespace tessomar_workspace

namespace tessomar_desktop::library {

class Library : public Feature {
 public:
  // Follows the projects page's search input.
  explicit Library(App& app);
  ~Library() override;

  const LibraryState& state() const { return state_; }

  // The refresh (desktop/library/refresh_ops.cpp) reads the companion's project list and the open
  // project's figures off the UI thread and cancels the calls of the refresh before it; only the
  // newest refresh's answer is applied. A missing list or missing figures keep what was held and
  // mark the library failed.
  void refresh();
  void apply(Generation gen, std::optional<std::vector<ProjectMeta>> rows, std::vector<std::string> roots,
             std::optional<ProjectStats> stats);
  // Forgets the library (a profile change); a refresh still running is dropped when it answers.
  void forget();
  // The library's title for a folder named exactly so; empty when no row has it.
  std::string title_of(const std::string& path) const;

  // The projects page (desktop/library/browse_ops.cpp): its rows, filtered by the needs-checking
  // flag and the search text and sorted when asked, and the title a row shows.
  std::vector<ProjectRow> project_rows(bool filter, bool sort) const;
  std::string row_title(const ProjectRow& row) const;
  // The pager: the page, bounded by the last page of the rows the page shows.
  void goto_projects_page(std::uint64_t page);
  // Turns the needs-checking filter on or off; a sort order no longer offered falls back to recent.
  void set_attention(bool on);
  // The sort order (recent, name, most words); back to the first page.
  void pick_sort(ProjectSort order);
  // Empties the projects page's search text and its field.
  void clear_query();
  // Puts away the catalog and download notices together.
  void dismiss_notices();
  // A click on a tile or a cloud badge: opening the project and the project menu run here; the
  // actions of cloud backup (checking the catalog, downloading, restoring, turning backup on) are
  // returned for it to carry out (desktop/cloud/catalog_ops.cpp), none otherwise. `x`, `y`: the
  // pointer in the window, where the project menu opens.
  ClickAction click_tile(const TileClick& click);
  ClickAction click_cloud_badge(const BadgeClick& click, float x, float y);
  // The marks of the backup status the cloud flags of the projects come from, handed down by cloud
  // backup: they are kept only when they fit the library (no project of which they say two things);
  // true when they did. Forgotten when the account changes.
  bool fit_backup_marks(BackupMarks marks);
  void forget_backup_marks();
  // The cloud flags of the library's projects, projected afresh from the kept marks; none when none
  // are kept or they no longer fit the library.
  std::optional<ProjectFlags> cloud_flags() const;
  // The cloud catalog (desktop/library/catalog_ops.cpp), which cloud backup reads: one read at a
  // time, and only while an account is signed in. A request while one runs queues one more (with
  // `--refresh` when any asked) and starts nothing; else the read starts and its generation is
  // returned.
  std::optional<Generation> start_catalog_read(bool refresh);
  // A read that failed, as cloud backup words it: the author's text (worded when shown), and whether the catalog could
  // not be opened with this computer's key, which leaves none to show whatever was read before.
  struct CatalogFault {
    i18n::Phrase text;
    bool unopenable = false;
  };
  // The answer of the read of generation `gen`: applied only while it is the newest (`applied`),
  // with the read queued meanwhile taken out.
  struct CatalogEnd {
    bool applied = false;
    std::optional<bool> queued;
  };
  CatalogEnd finish_catalog_read(Generation gen, std::variant<Catalog, CatalogFault> answer);
  // The account changed: the catalog, its read and the download notices go back to their start; an
  // answer of a read still running is dropped.
  void forget_cloud();
  // The download of the cloud-only book `lineage` starts (its notices cleared) or ends with its
  // failure or as done; an end for another lineage than the one downloading is ignored
  // and answers false.
  void begin_download(const std::string& lineage);
  bool end_download(const std::string& lineage, Fallible<void> landed);

  // The home page's second action for an empty library: the projects page with the new-project
  // dialog.
  void new_project_from_home();
  // The new-project dialog (desktop/library/new_project_ops.cpp). Opening always starts from the
  // blank template with its name as the title; closing keeps the typed title. Choosing a template
  // (or a category, which chooses its first template) puts the template's name in the title.
  void open_new_project();
  void close_new_project();
  void choose_template(const std::string& id);
  void choose_template_category(tessomar_workspace::TemplateCategory category);
  // Creates the project in the projects folder from the chosen template and opens it in the
  // studio; a refusal or a failure keeps the dialog open with what the author chose.
  void create_project();


  // The multi-selection of the projects page and its batch move (desktop/library/batch_ops.cpp).
  // A tile click with Ctrl (toggle) or Shift (range over `order`, the page's tile folders); true
  // when the selection took it. A cloud-only tile (no root) is never selected; while a batch runs
  // every local tile's click is swallowed.
  bool select_tile(const std::optional<std::string>& root, bool toggle, bool range, const std::vector<std::string>& order);
  void clear_selection();
  // Moves the selected folders to the trash one after another in the background; one batch at a
  // time. The open project is saved first when the batch would take it, and unloaded when its move
  // succeeded.
  void move_selection_to_trash();
  void dismiss_batch_receipt();
  // Runs the failed projects of the receipt again, those still selected.
  void retry_failed_batch();

  // The project menu (desktop/library/project_menu_ops.cpp) and its settings dialog, which reads
  // the record in the background and opens when it arrives; Save checks the name, closes the dialog
  // and writes in the background.
  void close_project_menu();
  // The rows of a project's menu: the library's own and those the features above add, each from
  // its own folder as it adds itself to the window.
  ProjectMenuRows& project_menu_rows() { return project_menu_rows_; }
  const ProjectMenuRows& project_menu_rows() const { return project_menu_rows_; }
  void open_project_settings(const std::string& path);
  void close_project_settings();
  void pick_project_settings_format(tessomar_common::CardFormat fmt);
  void save_project_settings();
  // Moving one project to the trash (desktop/library/project_delete_ops.cpp): refused while a cloud
  // backup, a batch or another long action holds it; confirming saves the editor first when the
  // move takes the open project, which is unloaded once the move succeeded.
  void open_project_delete(const std::string& path, const std::string& title);
  void cancel_project_delete();
  void confirm_project_delete();
  // After a pull of every book: a book of the library that stands twice beside one the pull just
  // landed (`landed`: title and folder of each) goes to the trash: same title, the same files of
  // the author's byte for byte, and not a book the pull met (`pulled`: the folders of those). This
  // is the demo book a new computer made for itself before the restore brought the author's own;
  // it is in the trash if it is wanted after all. The open project is saved first, and unloaded
  // when it went.
  void put_away_doubles(std::vector<std::pair<std::string, std::string>> landed, std::vector<std::string> pulled);

  // The trash page (desktop/library/trash_ops.cpp). Reads the projects-root trash again and keeps
  // its page within its entries.
  void refresh_trash();
  void goto_trash_page(std::uint64_t page);
  // A delete or empty button only names what it would delete; the confirmation dialog shows while
  // a scope is pending. Confirming takes the scope out and deletes in the background, confined to
  // the trash the scope names; the outcome is told by a toast.
  void ask_purge(TrashScope scope);
  void cancel_purge();
  void confirm_purge();
  // Moves a project of the projects-root trash back into the library; it is not opened.
  void restore_project(const std::string& trash_dir);
  // The sidebar trash's pop-over, for the node (no entry) or one card-trash entry; nothing opens
  // while another overlay is open. Each item closes the pop-over first.
  void open_trash_menu(std::optional<TrashMenuEntry> on, float x, float y);
  void close_trash_menu();
  void trash_menu_toggle_node();
  void trash_menu_purge_cards();
  void trash_menu_restore();
  void trash_menu_purge_entry();
  void trash_menu_reveal();

  // Import (desktop/library/import_ops.cpp): asks for files and folders, closes the project,
  // streams the companion's import and reopens the project; the studio shows the importing state
  // meanwhile. Cancelling ends the import and keeps what it brought in.
  void open_import_picker();
  // One event of the import's stream; true when the import is over.
  bool apply_import_event(std::optional<jobs::StreamEvent> event, const std::string& root);
  void cancel_import();
  void close_import_result();

  // Adopting a folder (desktop/library/adopt_ops.cpp): the confirmation that offers making `path`
  // a project, its cancel and confirm, the streamed run and its cancel.
  void offer_adoption(const std::string& path, const session::Precheck& precheck);
  void close_init_confirm();
  void confirm_init_project();
  void cancel_init_project();
  // One event of the adoption's stream; true when the run is over.
  bool apply_init_event(std::optional<jobs::StreamEvent> event, const std::string& folder);

  // Releasing a project (desktop/library/release_ops.cpp): the confirmation of `path` (as the
  // library lists it) titled `title`, its close and its confirm.
  void open_deinit_confirm(const std::string& path, const std::string& title);
  void close_deinit_confirm();
  void confirm_deinit();

  // The move of the projects folder into `target`, or into a folder the author picks
  // (desktop/library/library_move_ops.cpp). The open project is saved and unloaded first and
  // reopened from the place the move reports for it.
  void start_storage_migration(const std::optional<std::string>& target);
  void cancel_storage_migration();

  // The folder pickers (desktop/library/picker_ops.cpp): the export folder for good, for the coming
  // export only, and the projects folder shown in the file manager.
  void pick_export_dir();
  void pick_export_dir_once();
  void reveal_projects_dir();

  // The exclusions between the long actions (desktop/library/lifecycle_busy.cpp).
  // Why an import, an adoption or a release of `folder` must wait now: the library is moving, or
  // another of them holds that folder. Nothing when it may start.
  std::optional<std::string_view> folder_busy(const std::string& folder) const;
  // Why the projects folder cannot move now: an import, an adoption or a release is under way.
  std::optional<std::string_view> library_busy() const;
  // The projects folder is being moved.
  bool projects_folder_moving() const { return state_.lifecycle.storage_migrating; }
  // A room's join shell at canonical root `key` is being recycled, which keeps an open out of it
  // until it is let go; false when it was held already.
  bool hold_recycling_shell(const std::string& key) { return state_.lifecycle.recycling_shells.insert(key).second; }
  void let_go_recycling_shell(const std::string& key) { state_.lifecycle.recycling_shells.erase(key); }
  bool recycling_shell(const std::string& key) const { return state_.lifecycle.recycling_shells.contains(key); }
  // Why the long actions on whole folders hold back what the session attempts now (`path`: the
  // folder an open would read, the open project's canonical root for a rescan), as a text key:
  // - an open: a move of the projects folder, an import, a batch, or a release, an import or a
  //   room's recycling that holds that folder;
  // - the folder picker: an import, a move of the projects folder, an adoption or a release;
  // - a handed-over path: an import, a move of the projects folder or an adoption;
  // - the restore after a sign-in: an import or a move of the projects folder;
  // - a rescan: a move of the projects folder, or an import into the open project;
  // - the author's refresh and the install of a finished open: a move of the projects folder.
  std::optional<std::string_view> session_refusal(Attempt attempt, const std::string& path) const;

  // What it shows over the window and what Escape closes of it, and what it answers of the
  // features below it: the refusals of its long actions, the adoption offer.
  void add_to_window(Surfaces& window) override;
  // A pending purge's confirmation belongs to the project it was asked over.
  void reset_for_project() override;
  // A sign-in switched the profile: its library is read afresh.
  void profile_switched() override;
  // The account was left: the home page's figures and the rows go with it.
  void account_left() override { forget(); }
  // No screen is left while the projects folder moves: true once it said so.
  bool refuses_screen_change();
  // Another screen closes the new-project dialog; the home and projects pages read the library
  // again.
  void screen_changed(Screen from, Screen to) override;
  // Changes made outside were merged: while the home or projects page shows the open project's
  // figures, they are read again, so a card that can no longer be read counts so at once.
  void after_rescan(bool manual, bool list_replaced) override;
  // The home and projects pages count the open project's words: a text written while they are
  // shown (a recovery answered there) is counted at once.
  void card_text_written() override;
  // The card menu's project settings item opens them for the open project.
  void node_action_chosen(NodeAction action, const std::string& id) override;
  // The project settings, deletion, share, purge, adoption and release dialogs keep other overlays
  // out; the new-project dialog covers the shell.
  bool shows_window_dialog() const override;
  bool covers_shell() const override { return state_.new_project_open; }

  // The import's picker (files and folders, several at once) and the one-folder picker of the
  // export folder and the projects folder; tests put their own here. Empty: the system's.
  PathsPicker pick_import_paths;
  PathsPicker pick_one_folder;

  // What the library tells the features above it, each listening from its own folder; whether a
  // cloud backup job works on a folder it asks of the frame (desktop/frame/requests.h).
  // A book was just created in the folder `root` from the new-project dialog, before it opens. The
  // cloud backup follows it.
  Listeners<std::string> book_created;
  // The projects folder moved; the settings page shows where it is now.
  Listeners<> projects_folder_moved;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* new_project_title_input() const { return new_project_title_input_; }
  TextInput* projects_search_input() const { return projects_search_input_; }
  TextInput* psettings_title_input() const { return psettings_title_input_; }
  TextInput* psettings_author_input() const { return psettings_author_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* new_project_title_input_ = nullptr;
  TextInput* projects_search_input_ = nullptr;
  TextInput* psettings_title_input_ = nullptr;
  TextInput* psettings_author_input_ = nullptr;

  void start_import(const std::string& root, const std::optional<std::string>& folder_id,
                    const std::vector<std::string>& paths);
  void end_import();
  void report_finished_import();
  void run_project_batch(const std::vector<std::string>& folders);
  // Unloads the open project when moving the folder `canonical` took it away.
  void unload_if_taken(const std::string& canonical);
  // Shows the one-folder picker after the current pass and hands a folder it chose to `chosen` on
  // the UI thread; a dismissed, failed or empty answer ends there without a word.
  void pick_folder_then(std::function<void(const std::string&)> chosen);
  // The move of the projects folder: its start once the target is known, its run on a thread of
  // its own, the poll of its progress every 150 ms and its end.
  struct MoveStart;
  void begin_move(MoveStart start, const std::string& target);
  void run_move(const MoveStart& start, const std::string& target);
  void poll_move_progress(Generation generation, std::shared_ptr<tessomar_workspace::MoveProgress> progress);
  void finish_move(const MoveStart& start, tessomar_common::Result<tessomar_workspace::MoveReport> answer);

  LibraryState state_;
  ProjectMenuRows project_menu_rows_;
  QMetaObject::Connection query_subscription_;
};

}  // namespace tessomar_desktop::library
