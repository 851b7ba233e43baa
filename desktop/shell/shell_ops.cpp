// The window shell's operations on `App`: the overlay test, the focus hand-over, what the render
// pass records.

#include "desktop/app/app.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

bool App::other_overlay_open() const {
  const bool project_dialogs = library.project_settings_form.has_value() ||
                               library.delete_project_confirm.has_value() || library.share_panel_path.has_value() ||
                               trash.purge.has_value() || lifecycle.init_confirm.has_value() ||
                               lifecycle.init_progress.has_value() || lifecycle.deinit_confirm.has_value();
  // The backup guide is the sync pane; the per-book backup dialog is the shelf.
  const bool cloud_dialogs =
      cloud.shelf.has_value() || cloud.sync_pane.has_value() || cloud.sync_stop_open || cloud.restore_dialog.open;
  const bool settings_dialogs = paper.style_dialog.open || paper.ai_style_dialog.open ||
                                prefs.edit_target.has_value() || prefs.delete_confirm.has_value() ||
                                prefs.detail.has_value();
  return menus.open.has_value() || project_dialogs || cloud_dialogs || settings_dialogs || chat.clear_confirm_open;
}

bool App::shell_covered() const {
  return other_overlay_open() || studio().state().overlay != StudioOverlay::none || rooms.join.has_value() ||
         menus.switcher_open || library.new_project_open;
}

QPointer<QWidget> App::take_focus_before_menu() {
  if (menus.is_open<CardMenu>()) return nullptr;
  return std::exchange(menus.focus_before_menu, nullptr);
}

QPointer<QWidget> App::track_overlay_focus(QWidget* focused) {
  if (shell_covered()) {
    if (!shell.focus_before_overlay) shell.focus_before_overlay = focused;
    return nullptr;
  }
  return std::exchange(shell.focus_before_overlay, nullptr);
}

void App::set_frame_measures(float scale) { look.scale_factor = scale; }

void App::take_focus() {
  menus.focus_before_menu.clear();
  shell.focus_before_overlay.clear();
}

// The device sign-in runs the companion's streamed `auth login --device`, which comes with the
// sign-in flow; until then the gate's buttons have nothing to start or stop.
void App::start_device_login() {}

void App::open_device_verification() {}

void App::cancel_device_login() {
  account.login_pending.reset();
  account.login_running = false;
  account.login_attempt += 1;
  notify();
}

}  // namespace tessomar_desktop
