#pragma once
// Bringing a window forward so that it takes the keyboard focus. On Wayland a window may take the
// focus from another program only with an XDG activation token: the one the launcher gives a
// starting program in XDG_ACTIVATION_TOKEN, or the one the desktop's shortcut portal sends with a
// key press. Qt's Wayland platform uses a token it finds in the environment when a window asks for
// the focus, and removes it from there; other platforms have no use for it.

#include <string>
#include <string_view>

class QWidget;

namespace tessomar_desktop::ui {

// Takes XDG_ACTIVATION_TOKEN out of the environment, so that no program started from here later
// inherits it (a token works once, and only for the window it was given for); empty when unset.
std::string take_activation_token();

// Shows `window` when hidden, raises it and asks for the focus, with `token` on Wayland. The token
// never stays in the environment afterwards.
void activate_window(QWidget& window, std::string_view token);

}  // namespace tessomar_desktop::ui
