// The window shell's operations on `App`: the overlay test, the focus hand-over, what the render
// pass records.

#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/settings/settings.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

bool App::other_overlay_open() const {
  const bool project_dialogs = library().state().project_settings_form.has_value() ||
                               library().state().delete_project_confirm.has_value() || library().state().share_panel_path.has_value() ||
                               library().state().trash.purge.has_value() || library().state().lifecycle.init_confirm.has_value() ||
                               library().state().lifecycle.init_progress.has_value() || library().state().lifecycle.deinit_confirm.has_value() ||
                               !editor.recovery_offers.empty();
  return menus.open.has_value() || project_dialogs || cloud().shows_dialog() || settings().shows_dialog() ||
         chat().state().clear_confirm_open;
}

bool App::shell_covered() const {
  return other_overlay_open() || studio().state().overlay != StudioOverlay::none || rooms().state().join.has_value() ||
         menus.switcher_open || library().state().new_project_open;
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
