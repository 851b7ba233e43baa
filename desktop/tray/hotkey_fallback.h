#pragma once
// The hotkey through the desktop's global-shortcuts portal where it exists, else through a second
// way (the X11 key grab in a real X11 session). The portal may refuse only after it answers, so
// the second way is tried then too, and a refusal is told only when neither way has the key.

#include <memory>

#include "desktop/tray/backend.h"

namespace tessomar_desktop::tray {

// `second` may be null: the portal's refusal is then told as it comes.
std::unique_ptr<HotkeyBackend> portal_else(std::unique_ptr<HotkeyBackend> portal, std::unique_ptr<HotkeyBackend> second);

}  // namespace tessomar_desktop::tray
