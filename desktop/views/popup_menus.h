#pragma once
// The small popup menus of the window (card status, projects-page sort, typesetting template, text font):
// each a layer over the whole window with a transparent scrim that closes it on a left press, and
// a box at its anchor holding one row per choice with a check mark on the current one.

#include <string>
#include <vector>

#include "desktop/components/popup_menu.h"
#include "desktop/library/library_state.h"
#include "desktop/shell/menus.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;
class Surfaces;

// The typesetting templates the template menu offers before the author's styles.
inline const std::vector<std::pair<std::string, std::string>>& builtin_templates() {
  static const std::vector<std::pair<std::string, std::string>> kTemplates = {
      {"follow-editor", "paper.tmpl_follow"},  {"book", "settings.tmpl_book"},
      {"manuscript", "settings.tmpl_manuscript"}, {"academic", "settings.tmpl_academic"},
      {"essay", "settings.tmpl_essay"}};
  return kTemplates;
}

// Adds the window's pop-up menus to its surfaces, their rows' choices run on `ops`.
void add_popup_menus(Surfaces& window, App& ops);

// The rows of each menu from the state of `app`; a row's choice runs on `ops`, the same window.
std::vector<MenuRow> status_menu_rows(const App& app, App& ops);
std::vector<MenuRow> sort_menu_rows(const App& app, App& ops);
std::vector<MenuRow> cloud_menu_rows(const App& app, App& ops);
std::vector<MenuRow> template_menu_rows(const App& app, App& ops);
// The text-font menu: the default font, then the installed fonts that can be picked.
std::vector<MenuRow> prose_font_menu_rows(const App& app, App& ops);
// The studio toolbar's "⋯" menu: the controls of `menu` the toolbar left out, in its order.
std::vector<MenuRow> toolbar_menu_rows(const ToolbarMenu& menu, App& ops);
// The project menu of a library folder and the sidebar trash's pop-over.
std::vector<MenuRow> project_menu_rows(const App& app, App& ops);
std::vector<MenuRow> trash_menu_rows(const App& app, App& ops);

}  // namespace tessomar_desktop
