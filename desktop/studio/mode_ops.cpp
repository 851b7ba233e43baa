// The studio's three modes and the one switch between them.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

namespace {

// The folder the wall shows for the tree's selection: the selected folder, a selected card's
// folder, else the top level. A selection the tree lost counts as none.
std::optional<std::string> wall_folder_for(const App& app) {
  if (!app.cards.selected_id) return std::nullopt;
  const Card* chosen = app.session().card(*app.cards.selected_id);
  if (chosen == nullptr) return std::nullopt;
  if (chosen->kind == tessomar_project::NodeKind::folder) return chosen->id;
  return chosen->parent;
}

}  // namespace

void App::set_mode(StudioMode target) {
  if (cards.renaming) commit_rename();
  if (target != StudioMode::body) {
    // Unsaved text never leaves the editor's sight: the save path has said why it failed.
    if (!ensure_saved()) return;
    studio.focus_mode = false;
    if (studio.overlay == StudioOverlay::split_picker || studio.overlay == StudioOverlay::history ||
        studio.overlay == StudioOverlay::import_result) {
      studio.overlay = StudioOverlay::none;
    }
    if (target == StudioMode::stitch) {
      refresh_book_preview_async();
    } else {
      studio.wall_folder_id = wall_folder_for(*this);
      studio.wall_scroll = {studio.wall_scroll.request + 1, 0};
      // A remembered column count would re-anchor the old scroll position on the first layout.
      studio.wall_columns.reset();
    }
    close_body_preview();
  }
  if (target != StudioMode::stitch && studio.mode == StudioMode::stitch && preview.book_preview_cancel) {
    preview.book_preview_cancel->store(true);
  }
  studio.mode = target;
  notify();
}

void App::click_save_indicator() {
  if (studio.mode == StudioMode::body) {
    flash(i18n::tr("toolbar.see_banner"));
    return;
  }
  set_mode(StudioMode::body);
}

void App::exit_focus() {
  if (!studio.focus_mode) return;
  studio.focus_mode = false;
  studio.mode = studio.mode_before_focus;
  notify();
}

// The card preview in place of the editor comes with the typeset previews; closing it is dropping
// the flag that shows it.
void App::close_body_preview() { preview.body_preview_open = false; }

}  // namespace tessomar_desktop
