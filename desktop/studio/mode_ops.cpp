// The studio's three modes and the one switch between them.

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"

namespace tessomar_desktop::studio {

void Studio::set_mode(StudioMode target) {
  App& a = app();
  if (a.cards().state().renaming) a.cards().commit_rename();
  if (target != StudioMode::body) {
    // Unsaved text never leaves the editor's sight: the save path has said why it failed.
    if (!a.save().ensure_saved()) return;
    state_.focus_mode = false;
    if (state_.overlay == StudioOverlay::split_picker || state_.overlay == StudioOverlay::history ||
        state_.overlay == StudioOverlay::import_result) {
      state_.overlay = StudioOverlay::none;
    }
    if (target == StudioMode::stitch) {
      a.exports().refresh_book_preview();
    } else {
      a.wall().show_folder(a.wall().folder_for_selection());
    }
    a.exports().close_body_preview();
  }
  if (target != StudioMode::stitch && state_.mode == StudioMode::stitch) a.exports().stop_book_preview();
  state_.mode = target;
  a.notify();
}

void Studio::choose_mode(StudioMode target) {
  set_mode(target);
  return_focus_to_writing();
}

void Studio::click_save_indicator() {
  if (state_.mode == StudioMode::body) {
    app().flash(i18n::tr("toolbar.see_banner"));
    return;
  }
  set_mode(StudioMode::body);
}

void Studio::exit_focus() {
  if (!state_.focus_mode) return;
  state_.focus_mode = false;
  state_.mode = state_.mode_before_focus;
  app().notify();
}

bool Studio::writing_file_card() const { return state_.mode == StudioMode::body && app().cards().editing_is_file(); }

}  // namespace tessomar_desktop::studio
