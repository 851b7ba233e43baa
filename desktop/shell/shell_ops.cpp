// The window shell's overlay test and the keyboard focus handed over around overlays; what the
// render pass records.

#include "desktop/app/app.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::shell {

bool Shell::window_dialog_open() const {
  const App& app = this->app();
  const bool project_dialogs = app.library.project_settings_form.has_value() ||
                               app.library.delete_project_confirm.has_value() ||
                               app.library.share_panel_path.has_value() || app.trash.purge.has_value() ||
                               app.lifecycle.init_confirm.has_value() || app.lifecycle.init_progress.has_value() ||
                               app.lifecycle.deinit_confirm.has_value();
  // The backup guide is the sync pane; the per-book backup dialog is the shelf.
  const bool cloud_dialogs = app.cloud.shelf.has_value() || app.cloud.sync_pane.has_value() ||
                             app.cloud.sync_stop_open || app.cloud.restore_dialog.open;
  const bool settings_dialogs = app.paper.style_dialog.open || app.paper.ai_style_dialog.open ||
                                app.prefs.edit_target.has_value() || app.prefs.delete_confirm.has_value() ||
                                app.prefs.detail.has_value();
  return project_dialogs || cloud_dialogs || settings_dialogs || app.chat.clear_confirm_open ||
         app.any(&Feature::shows_window_dialog);
}

bool Shell::other_overlay_open() const { return state_.menus.open.has_value() || window_dialog_open(); }

bool Shell::shell_covered() const {
  const App& app = this->app();
  return other_overlay_open() || state_.menus.switcher_open || app.rooms.join.has_value() ||
         app.library.new_project_open || app.any(&Feature::covers_shell);
}

QPointer<QWidget> Shell::take_focus_before_menu() {
  if (state_.menus.is_open<CardMenu>()) return nullptr;
  return std::exchange(state_.menus.focus_before_menu, nullptr);
}

QPointer<QWidget> Shell::track_overlay_focus(QWidget* focused) {
  if (shell_covered()) {
    if (!state_.focus_before_overlay) state_.focus_before_overlay = focused;
    return nullptr;
  }
  return std::exchange(state_.focus_before_overlay, nullptr);
}

void Shell::take_focus() {
  state_.menus.focus_before_menu.clear();
  state_.focus_before_overlay.clear();
}

void Shell::set_scale_factor(float scale) { state_.look.scale_factor = scale; }

void Shell::reset_for_project() {
  state_.menus.open.reset();
  state_.menus.switcher_open = false;
}

}  // namespace tessomar_desktop::shell
