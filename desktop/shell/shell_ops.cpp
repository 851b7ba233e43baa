// The window shell's operations on `App`: the overlay test, the focus hand-over and the screen
// switch.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

bool App::other_overlay_open() const {
  const bool menus = card_menu.open || status_menu.open || sort_menu.open || cloud_menu.open ||
                     paper_template_menu.open || prose_font_menu.open || trash_menu.has_value() ||
                     project_menu.open;
  const bool project_dialogs = project_settings_form.has_value() || delete_project_confirm.has_value() ||
                               share_panel_path.has_value() || trash_purge != TrashScope::none ||
                               init_confirm.has_value() || init_job.has_value() || deinit_confirm.has_value();
  // The backup guide is the sync pane; the per-book backup dialog is the shelf.
  const bool cloud_dialogs = shelf.has_value() || sync_pane.has_value() || sync_stop_open || restore_dialog.open;
  const bool settings_dialogs = style_dialog.open || ai_style_dialog.open || pref_edit_target.has_value() ||
                                pref_delete.has_value() || pref_detail.has_value();
  return menus || project_dialogs || cloud_dialogs || settings_dialogs || chat_clear_confirm_open;
}

bool App::shell_covered() const {
  return other_overlay_open() || studio_overlay != StudioOverlay::none || join.has_value() || switcher_open ||
         new_project_open;
}

void App::take_focus() {
  focus_before_menu.clear();
  focus_before_overlay.clear();
}

void App::navigate(Screen target) {
  if (storage_migrating) {
    flash(i18n::tr("toast.migrating_project"));
    return;
  }
  if (target == screen) return;
  if (!ensure_saved()) return;
  studio_overlay = StudioOverlay::none;
  for (MenuAnchor* menu :
       {&card_menu, &status_menu, &sort_menu, &cloud_menu, &paper_template_menu, &prose_font_menu, &project_menu}) {
    *menu = MenuAnchor{};
  }
  trash_menu.reset();
  screen = target;
  notify();
}

// The device sign-in runs the companion's streamed `auth login --device`, which comes with the
// sign-in flow; until then the gate's buttons have nothing to start or stop.
void App::start_device_login() {}

void App::open_device_verification() {}

void App::cancel_device_login() {
  login_pending.reset();
  login_running = false;
  login_attempt += 1;
  notify();
}

}  // namespace tessomar_desktop
