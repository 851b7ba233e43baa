#pragma once
// The project library's state: the projects page with its dialogs, the project lifecycle (adopting
// a folder, importing, releasing, moving the library) and the trash page; and the search over the
// author's writing, which the home page's search slots hold.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/card_format.h"
#include "desktop/app/app_types.h"
#include "desktop/app/pending_types.h"
#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"
#include "desktop/library/catalog.h"
#include "desktop/library/rows.h"
#include "desktop/library/trash_rules.h"
#include "desktop/session/resolve.h"
#include "project/card_trash.h"
#include "project/import_item.h"
#include "workspace/projects_meta.h"
#include "workspace/store.h"
#include "workspace/templates.h"

class QWidget;

namespace tessomar_desktop {

using ProjectMeta = tessomar_workspace::projects::ProjectMeta;
using ProjectStats = tessomar_workspace::projects::ProjectStats;

// The entries of the projects-root trash and of the open project's card trash.
using TrashedProject = tessomar_workspace::TrashedProject;

// The outcomes of the last finished batch move, in the batch's order.
struct BatchReceipt {
  std::vector<BatchOutcome> outcomes;
};

// The project settings dialog: the folder as the opener named it, the record's id read at opening
// (a save is refused when the folder now holds another project) and the chosen card format.
struct ProjectSettingsForm {
  std::string path;
  std::string id;
  tessomar_common::CardFormat fmt = tessomar_common::CardFormat::md;
};

// The confirmation of moving one project to the trash: the folder as the menu named it and the
// library's title for it (maybe empty).
struct ProjectDeleteConfirm {
  std::string path;
  std::string title;
};

// The open confirmation that offers making a folder a project.
struct InitConfirm {
  std::string path;
  session::Precheck precheck;
};

// The projects page's cloud side and its order. Every field returns to its start value when the
// signed-in account changes.
struct ProjectBrowser {
  // The last valid catalog, and the text of the last failed read (kept until a valid one).
  std::optional<library::Catalog> catalog;
  std::optional<i18n::Phrase> catalog_error;
  // The lineage of the book being downloaded, the text of the last failed download and the
  // lineage of the book last downloaded.
  std::optional<std::string> downloading;
  std::optional<i18n::Phrase> download_error;
  std::optional<std::string> download_done;
  Generation catalog_generation = 0;
  // The last read left no usable catalog.
  bool catalog_failed = false;
  bool refreshing = false;
  // The needs-checking filter.
  bool attention = false;
  ProjectSort sort = ProjectSort::recent;
  // One more read asked for while one runs, with its `--refresh` flag.
  std::optional<bool> queued_refresh;
};

// What a tile's click carries, captured when the page drew it: the row's project root, its book's
// lineage and key, and its cloud state.
struct TileClick {
  std::optional<std::string> root;
  std::optional<std::string> lineage;
  bool key_available = false;
  library::Membership state = library::Membership::unknown;
};
// What a cloud badge's click carries.
struct BadgeClick {
  std::string title;
  std::optional<std::string> root;
  std::optional<std::string> lineage;
  bool key_available = false;
  library::BadgeKind kind = library::BadgeKind::busy;
};

using ImportItem = tessomar_project::model::ImportItem;

// A folder being made a project, from the author's confirmation until the companion's run ends.
struct InitProgress {
  std::string folder;
  std::uint64_t done = 0;
  // The precheck's count until the companion has counted the cards itself.
  std::uint64_t total = 0;
  bool cancelled = false;
};

// Where a move of the projects folder stands: how many projects are handled, of how many, and the
// one being copied.
struct StorageProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string current;
  bool operator==(const StorageProgress&) const = default;
};

// A system picker: the chosen paths, or nothing when it was dismissed or failed. Blocks in a nested
// event loop while it is shown.
using PathsPicker = std::function<std::optional<std::vector<std::string>>(QWidget* parent)>;

struct LifecycleState {
  std::unordered_set<std::string> opening_roots;
  bool startup_open_done = false;

  // Adopting a folder (desktop/library/adopt_ops.cpp). Busy while any of the three is present.
  std::optional<InitConfirm> init_confirm;
  std::optional<InitProgress> init_progress;
  std::optional<jobs::JobHandle> init_job;

  // Releasing a project (desktop/library/release_ops.cpp): the confirmation's (path, title), and the
  // canonical folder of the release running.
  std::optional<std::pair<std::string, std::string>> deinit_confirm;
  std::optional<std::string> deinit_target;

  // Importing (desktop/library/import_ops.cpp). Busy from the picker's opening until the import ends.
  bool import_busy = false;
  // The canonical root of the project an import is running into.
  std::optional<std::string> import_target;
  std::optional<jobs::JobHandle> import_job;
  bool import_cancel_requested = false;
  // The `item` lines of the running import.
  std::uint64_t import_item_events = 0;
  // The records of the last import's `done` line, kept for the result dialog until the next import,
  // and why they could not be read when they could not.
  std::vector<ImportItem> import_items;
  std::optional<tessomar_common::Error> import_items_unreadable;
  // The result dialog's list, kept here so it keeps its place between passes.
  ScrollHandle import_result_scroll;

  // Moving the projects folder (desktop/library/library_move_ops.cpp): the move's cancel flag, its
  // generation (the progress poller stops once it changes) and its last progress snapshot.
  SharedFlag storage_cancel;
  Generation storage_generation = 0;
  bool storage_migrating = false;
  std::optional<StorageProgress> storage_progress;

  // The canonical roots (as text) of the room join shells being recycled, which the rooms claim
  // and let go; nothing may open them meanwhile.
  std::unordered_set<std::string> recycling_shells;
};

// The trash page's projects and the purge waiting for its confirmation.
struct ProjectTrashState {
  std::vector<TrashedProject> projects;
  std::uint64_t projects_page = 0;
  // The permanent deletion waiting for the author's confirmation; its dialog shows while set.
  std::optional<TrashScope> purge;
};

struct LibraryState {
  // The companion's project list in its order, the root key of each (as the per-project
  // preferences write it) and its canonical root; all three of the same length.
  std::vector<ProjectMeta> rows;
  std::vector<std::string> keys;
  std::vector<std::string> roots;
  // A refresh runs whose answer is not applied yet; the last applied one lacked the list or the
  // open project's figures.
  bool rows_loading = false;
  bool rows_failed = false;
  Generation rows_generation = 0;
  // Setting it ends the running refresh's companion calls.
  SharedFlag rows_cancel;
  // The open project's figures; all 0 while none is open. `open_stats_root` is the root they were
  // read for: a project opened since, or one whose figures could not be read, has none yet.
  ProjectStats open_stats;
  std::optional<std::string> open_stats_root;
  ProjectBrowser browser;
  // The marks of the last backup status that fitted the library, which its cloud flags come from.
  std::optional<library::BackupMarks> backup_snapshot;
  std::string projects_query;
  std::uint64_t projects_page = 0;
  // The projects selected for a batch move, in byte order of their folders, and where the next
  // range click starts.
  std::set<std::string> batch_selected;
  std::optional<std::string> batch_anchor;
  std::optional<BatchReceipt> batch_receipt;
  bool batch_running = false;

  bool new_project_open = false;
  std::string new_project_template = "blank";
  // Bumped when the new-project dialog opens: its title field takes the keyboard.
  Generation new_project_focus_request = 0;
  // The project settings dialog; open while present.
  std::optional<ProjectSettingsForm> project_settings_form;
  std::optional<ProjectDeleteConfirm> delete_project_confirm;

  LifecycleState lifecycle;
  ProjectTrashState trash;
};

}  // namespace tessomar_desktop
