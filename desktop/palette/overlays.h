#pragma once
// The studio overlays of the palette, each added with its rules in palette_window.cpp.

#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop::palette {

// The insert palette: a card quoted at the caret.
inline constexpr OverlayKind kInsertPalette{"insert palette"};
// The command palette, over the same input and list as the jump list.
inline constexpr OverlayKind kCommandPalette{"command palette"};
inline constexpr OverlayKind kJumpList{"jump list"};

}  // namespace tessomar_desktop::palette
