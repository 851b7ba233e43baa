#include "desktop/app/surfaces.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::shell {

void Shell::add_to_window(Surfaces& window) {
  // Menus close before any dialog under them. A project's menu closes only by a click, so a stray
  // Escape never drops what the author was choosing.
  window.on_escape(EscapeStep::in_place, [this](App&) {
    if (!state_.menus.open || state_.menus.is_open<ProjectMenu>()) return false;
    close_popups();
    return true;
  });
  window.on_escape(EscapeStep::in_place, [this](App&) {
    if (!state_.menus.switcher_open) return false;
    close_switcher();
    return true;
  });
}

}  // namespace tessomar_desktop::shell
