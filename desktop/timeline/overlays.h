#pragma once
// The studio overlay of the timeline, added with its rules in timeline_window.cpp.

#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop::timeline {

// The history panel, which the card editor draws.
inline constexpr OverlayKind kHistory{"history"};

}  // namespace tessomar_desktop::timeline
