#pragma once
// The studio toolbar's "⋯" menu and the share row of a project's menu. The toolbar's menu is here,
// not with the studio, as its share row opens a shared book's panel: this is the lowest feature that
// sees every one of its rows' operations.

#include <vector>

#include "desktop/components/popup_menu.h"
#include "desktop/shell/menus.h"

namespace tessomar_desktop {

class App;
class Surfaces;

// The controls of `menu` the toolbar left out, in its order; a choice closes the menu and runs on
// `ops`.
std::vector<MenuRow> toolbar_menu_rows(const ToolbarMenu& menu, App& ops);

}  // namespace tessomar_desktop

namespace tessomar_desktop::rooms {

// Adds the toolbar's menu to the window's surfaces and the share row to a project's menu.
void add_rooms_menus(Surfaces& window, App& ops);

}  // namespace tessomar_desktop::rooms
