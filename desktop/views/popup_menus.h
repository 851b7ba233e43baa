#pragma once
// The card status menu: a layer over the whole window with a transparent scrim that closes it on a
// left press, and a box at its anchor holding one row per status with a check mark on the current
// one.

#include <vector>

#include "desktop/components/popup_menu.h"

namespace tessomar_desktop {

class App;
class Surfaces;

// Adds the window's pop-up menus to its surfaces, their rows' choices run on `ops`.
void add_popup_menus(Surfaces& window, App& ops);

// The rows of the menu from the state of `app`; a row's choice runs on `ops`, the same window.
std::vector<MenuRow> status_menu_rows(const App& app, App& ops);

}  // namespace tessomar_desktop
