// Switching screens. Navigation keeps the open project, the edited card and the studio mode; it
// drops only what belongs to the screen being left and refreshes what the target draws from.

#include "desktop/app/app.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::shell {

void Shell::navigate(Screen target) {
  App& app = this->app();
  if (refuses_screen_change(target)) return;
  if (target == state_.screen) return;
  if (!app.save_editor()) return;
  state_.menus.switcher_open = false;
  state_.menus.open.reset();
  const Screen from = state_.screen;
  state_.screen = target;
  app.tell(&Feature::screen_changed, from, target);
  app.shell().changed();
}

void Shell::show(Screen target) { state_.screen = target; }

}  // namespace tessomar_desktop::shell
