#pragma once
// The window shell's part of the window state: the screen shown, the focus hand-over around
// overlays, how the window looks and the one open popup menu.

#include <QPointer>
#include <QWidget>

#include "desktop/app/app_types.h"
#include "desktop/shell/look_state.h"
#include "desktop/shell/menus.h"

namespace tessomar_desktop {

struct ShellState {
  Screen screen = Screen::home;
  FocusHandle studio_focus{"studio"};
  FocusHandle root_focus{"root"};
  FocusHandle tree_focus{"tree"};
  // The element that had the focus when an overlay first came in the way; the render pass gives
  // the focus back to it once nothing covers the shell.
  QPointer<QWidget> focus_before_overlay;
  LookState look;
  MenusState menus;
};

}  // namespace tessomar_desktop
