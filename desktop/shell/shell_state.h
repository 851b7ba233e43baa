#pragma once
// The window shell's part of the window state: the screen shown and the focus hand-over around
// overlays.

#include <QPointer>
#include <QWidget>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

struct ShellState {
  Screen screen = Screen::home;
  FocusHandle studio_focus{"studio"};
  FocusHandle root_focus{"root"};
  FocusHandle tree_focus{"tree"};
  // The element that had the focus when an overlay first came in the way; the render pass gives
  // the focus back to it once nothing covers the shell.
  QPointer<QWidget> focus_before_overlay;
};

}  // namespace tessomar_desktop
