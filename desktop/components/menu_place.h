#pragma once
// Where a menu box goes for its anchor: the window's popup menus and the card menu place theirs
// alike.

#include <algorithm>

namespace tessomar_desktop {

// Where a menu box of width `wm` and estimated height `hm` goes for an anchor, kept 8 px inside a
// `vw` × `vh` window.
struct MenuPlace {
  float left = 0;
  float top = 0;
  bool operator==(const MenuPlace&) const = default;
};
inline MenuPlace menu_place(float ax, float ay, float wm, float hm, float vw, float vh) {
  return {std::max(std::min(ax, vw - wm - 8), 8.0f), std::max(std::min(ay, vh - hm - 8), 8.0f)};
}

}  // namespace tessomar_desktop
