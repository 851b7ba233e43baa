#pragma once
// The studio's own overlays, each added with its rules in studio_window.cpp.

#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop::studio {

inline constexpr OverlayKind kFindPanel{"find panel"};
inline constexpr OverlayKind kOutline{"outline"};
// The keyboard-shortcut panel.
inline constexpr OverlayKind kShortcuts{"shortcuts"};

}  // namespace tessomar_desktop::studio
