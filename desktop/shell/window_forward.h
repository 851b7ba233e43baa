#pragma once
// Bringing the main window forward with an activation token: a second launch's from its launcher,
// or the one the hotkey's press came with. On Wayland the window takes the focus only with one.

#include <string_view>

namespace tessomar_desktop {
class App;
}

namespace tessomar_desktop::shell {

// Shell::bring_window_forward, with `activation_token` (none when empty).
void bring_window_forward_with(App& app, std::string_view activation_token);

}  // namespace tessomar_desktop::shell
