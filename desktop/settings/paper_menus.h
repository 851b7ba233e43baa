#pragma once
// The settings page's pop-up menus: the typesetting template (the built-in layouts, then the
// author's styles) and the text font.

namespace tessomar_desktop {
class App;
class Surfaces;
}  // namespace tessomar_desktop

namespace tessomar_desktop::settings {

// Adds the template and text-font menus to the window's surfaces; their rows' choices run on `ops`.
void add_paper_menus(Surfaces& window, App& ops);

}  // namespace tessomar_desktop::settings
