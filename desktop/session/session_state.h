#pragma once
// The open project, its card list and the watch over its folder: what `session::Session` keeps.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"
#include "desktop/session/card_texts.h"
#include "desktop/session/list_index.h"
#include "desktop/session/list_readers.h"
#include "desktop/session/project_watcher.h"
#include "desktop/session/watch_pump.h"
#include "project/project.h"

class QWidget;

namespace tessomar_desktop {

namespace editor {
class GlyphWarm;
class WarmedGlyphs;
}  // namespace editor

// The system's open dialog for a project: answers the chosen path, or nothing when it was
// cancelled or failed. Blocks in a nested event loop while it is shown.
using FolderPicker = std::function<std::optional<std::string>(QWidget* parent, const std::string& accept_label)>;

// The watch over the open project's folder and the timing of its rescans.
struct WatchState : watch::Rescans {
  std::optional<ProjectWatcher> watcher;
  // The watch missed events: the next rescan reads every card file again.
  bool full_rescan_due = false;
};

struct SessionState {
  std::optional<tessomar_project::Project> project;
  // The open project's folder as the author chose it; empty while none is open.
  std::string project_path;
  // The canonical form of the open project's root, lossily decoded; what opens compare against.
  std::string canonical_root;
  // The folder whose open is in flight, exactly as the caller passed it.
  std::optional<std::string> opening_path;
  // Bumped by every open and every cancel, so an older open's answer is dropped.
  Generation open_generation = 0;
  // The first screen of the card the open in flight will most likely show, being drawn ahead in
  // short turns, and the open's result held until it is drawn; both go with a newer open or a cancel.
  std::shared_ptr<editor::GlyphWarm> glyph_warm;
  std::function<void()> held_open;
  // The window's warm-up steps are still running: an open's result waits for them too, or its
  // first pass did what they had not yet done, in one turn.
  bool warming_up = false;
  // What every such drawing has drawn so far, made by the first.
  std::shared_ptr<editor::WarmedGlyphs> warmed_glyphs;
  // How long one turn of that drawing may take before it lets the window answer; tests set it.
  std::chrono::nanoseconds glyph_turn = std::chrono::milliseconds(3);
  // Bumped whenever the open project is dropped, so late answers meant for it are ignored.
  Generation project_epoch = 0;
  // The previous start never finished opening its project: nothing opens by itself until the
  // author opens a project.
  bool safe_mode = false;
  // The start-up open is still to be asked for (it waits for the window's first frame): it opens
  // what a sign-in answered before it would otherwise restore.
  bool startup_open_pending = false;
  // A project folder is being picked, or a handed-over path is being resolved.
  bool open_picking = false;
  // The requests in flight that a newer one voids (jobs::VoidFlags).
  jobs::VoidFlags void_flags;
  // The index upkeep: bumped by every autosave's idle wait, so only the last one acts; a status
  // check of the index is out.
  Generation idle_index_generation = 0;
  bool index_check_running = false;
  // The one index job of the application (the upkeep's, or the rebuild of every book the settings
  // page runs) runs; the note the settings page shows under the embedding model: the outcome of
  // the last download, removal or index run, or what runs.
  bool index_running = false;
  std::optional<i18n::Phrase> index_status;

  // Every card of the open project in tree order.
  std::vector<tessomar_project::model::Card> list;
  // Raised by every change of `list` (a new list, texts read in): what is worked out from the
  // list and kept, like the tree filter's answers, is kept for one revision.
  Generation list_revision = 0;
  // The card whose listed text a write of the application's own put there, and the fingerprint of
  // that text: while the card's record still has it, a new list takes the text over unread.
  struct WrittenBody {
    std::string id;
    tessomar_project::Fingerprint fingerprint;
  };
  std::optional<WrittenBody> written_body;
  // Lookups by id and the tree's structure for the list at `list_revision`, asked for from const code.
  mutable data::ListIndex list_index;
  // Reads of `list` on the pool; every change of `list` holds them still first. Shared with the
  // reads, which may outlive the session's state.
  std::shared_ptr<data::ListReaders> list_readers = std::make_shared<data::ListReaders>();
  // Where the cards of `list` that hold no text (all but the edited card and texts just written)
  // read theirs when they are shown or searched; registered for `list` (`data::text_of`).
  std::shared_ptr<data::CardTexts> texts;

  WatchState watch;
};

}  // namespace tessomar_desktop
