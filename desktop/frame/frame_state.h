#pragma once
// The frame's part of the window state: the studio's mode and focus mode, the one studio overlay
// open, and the request that hands the keyboard back to the writing.

#include "desktop/app/app_types.h"
#include "desktop/frame/overlay_id.h"

namespace tessomar_desktop {

struct FrameState {
  StudioMode mode = StudioMode::body;
  // The mode to return to when focus mode ends.
  StudioMode mode_before_focus = StudioMode::body;
  bool focus_mode = false;
  // None while no studio overlay is open.
  OverlayId overlay;
  // Bumped when the keyboard should go back to the writing surface; the studio view hands it over
  // on its next pass.
  Generation writing_focus_request = 0;
};

}  // namespace tessomar_desktop
