#pragma once
// The hotkey through the desktop's global-shortcuts portal where it exists, else through a second
// way (the X11 key grab in an X11 session). The portal may refuse only after it answers, so
// the second way is tried then too, and a refusal is told only when neither way has the key.

#include <memory>

#include "desktop/tray/backend.h"

namespace tessomar_desktop::tray {

// `second` may be null: the portal's refusal is then told as it comes.
std::unique_ptr<HotkeyBackend> portal_else(std::unique_ptr<HotkeyBackend> portal, std::unique_ptr<HotkeyBackend> second);

// Whether the session is X11, where a key grab on the root window sees every key: DISPLAY is set
// and nothing says Wayland (neither WAYLAND_DISPLAY nor XDG_SESSION_TYPE=wayland). Under XWayland
// a grab sees keys only while an X11 client has the focus, so a Wayland session asks the portal.
// The values are the environment's, null when unset; XDG_SESSION_TYPE may be missing on X11.
bool x11_session(const char* display, const char* wayland_display, const char* session_type);

}  // namespace tessomar_desktop::tray
