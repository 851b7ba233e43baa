#pragma once
// The studio overlay of the cards, added with its rules in cards_window.cpp.

#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop::cards {

// The split picker: the ways of cutting the card in the editor.
inline constexpr OverlayKind kSplitPicker{"split picker"};

}  // namespace tessomar_desktop::cards
