// The window shell's overlay test and the keyboard focus handed over around overlays; bringing the
// main window forward; what the render pass records.

#include "desktop/app/app.h"
#include "desktop/components/window_activation.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/window_forward.h"

namespace tessomar_desktop::shell {

// Passes an empty activation token, for callers inside the running application that have no launch
// to take one from.
void Shell::bring_window_forward() { bring_window_forward_with(app(), {}); }

void bring_window_forward_with(App& app, std::string_view activation_token) {
  // Without a window this is a quiet no-op; otherwise the inner `window()` climbs from the widget
  // `App` holds to its top-level window, the one that can be raised.
  QWidget* window = app.window() ? app.window()->window() : nullptr;
  if (window == nullptr) return;
  ui::activate_window(*window, activation_token);
}

bool Shell::window_dialog_open() const {
  const App& app = this->app();
  return app.any(&Feature::shows_window_dialog);
}

bool Shell::other_overlay_open() const { return state_.menus.open.has_value() || window_dialog_open(); }

bool Shell::shell_covered() const { return state_.menus.open.has_value() || state_.menus.switcher_open || shell_held(); }

// Narrower than `shell_covered`, which adds the popup menu and the project switcher to this test.
bool Shell::shell_held() const { return window_dialog_open() || app().any(&Feature::covers_shell); }

QPointer<QWidget> Shell::take_focus_before_menu() {
  // While the card menu is open the remembered element stays stored. Afterwards the exchange
  // empties the slot, so one closing gives the focus back once.
  if (state_.menus.is_open<CardMenu>()) return nullptr;
  return std::exchange(state_.menus.focus_before_menu, nullptr);
}

QPointer<QWidget> Shell::track_overlay_focus(QWidget* focused) {
  if (shell_covered()) {
    // Going from one overlay straight to another keeps the first element, not a widget of the
    // first overlay. If that element is destroyed meanwhile, the QPointer reads null and the next
    // covered pass records anew.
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

void Shell::account_left() { open_urls::forget_pending(); }

}  // namespace tessomar_desktop::shell
