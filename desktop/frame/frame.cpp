#include "desktop/frame/frame.h"

#include "desktop/app/app.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::frame {

void Frame::set_mode(StudioMode target) {
  App& a = app();
  before_mode_change.tell();
  if (target != StudioMode::body) {
    // Unsaved text never leaves the editor's sight: the save path has said why it failed.
    if (!a.save_editor()) return;
    state_.focus_mode = false;
    if (open_overlay_has(&StudioOverlay::closes_off_text)) state_.overlay = {};
  }
  const StudioMode from = state_.mode;
  state_.mode = target;
  a.tell(&Feature::mode_changed, from, target);
  a.notify();
}

void Frame::choose_mode(StudioMode target) {
  set_mode(target);
  return_focus_to_writing();
}

void Frame::show_opened_in(StudioMode mode) {
  state_.mode = mode;
  state_.overlay = {};
}

void Frame::enter_focus() {
  state_.mode_before_focus = state_.mode;
  state_.focus_mode = true;
  if (open_overlay_has(&StudioOverlay::closes_in_focus)) state_.overlay = {};
  app().notify();
}

void Frame::exit_focus() {
  if (!state_.focus_mode) return;
  state_.focus_mode = false;
  state_.mode = state_.mode_before_focus;
  app().notify();
}

void Frame::open_overlay(OverlayId which) {
  app().shell().close_switcher();
  state_.overlay = which;
  overlay_opened.tell(which);
  app().notify();
}

void Frame::toggle_overlay(OverlayId which) {
  if (state_.overlay == which) {
    close_overlay();
    return;
  }
  open_overlay(which);
}

void Frame::close_overlay() {
  state_.overlay = {};
  app().notify();
}

void Frame::close_overlay_return_keyboard() {
  state_.overlay = {};
  app().shell().take_focus();
  return_focus_to_writing();
}

void Frame::return_focus_to_writing() {
  state_.writing_focus_request += 1;
  app().notify();
}

void Frame::reset_for_project() {
  state_.mode = StudioMode::body;
  state_.mode_before_focus = StudioMode::body;
  state_.focus_mode = false;
  // What the end of an import opens before the project comes back only the author closes.
  if (!open_overlay_has(&StudioOverlay::stays_for_new_project)) {
    state_.overlay = {};
    // A project just opened or made shows its card in the editor, where the author types next.
    state_.writing_focus_request += 1;
  }
}

void Frame::screen_changed(Screen /*from*/, Screen to) {
  state_.overlay = {};
  // Coming back to the studio, the author writes on: the keyboard goes to the editor.
  if (to == Screen::studio) state_.writing_focus_request += 1;
}

bool Frame::covers_shell() const { return static_cast<bool>(state_.overlay); }

bool Frame::open_overlay_has(bool StudioOverlay::*rule) const {
  const StudioOverlay* open = overlays_.find(state_.overlay);
  return open != nullptr && (*open).*rule;
}

}  // namespace tessomar_desktop::frame
