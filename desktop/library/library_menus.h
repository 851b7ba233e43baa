#pragma once
// The library's pop-up menus: the projects page's sort order, a project's "⋯" menu and the
// sidebar trash's pop-over. A project's menu runs what other features do with the project too (its
// share, its backup); they add those rows from their own folders, into the menu's groups.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/components/popup_menu.h"

namespace tessomar_desktop {
class App;
class Surfaces;
}  // namespace tessomar_desktop

namespace tessomar_desktop::library {

// The groups of a project's menu, top to bottom: what reaches the project (its folder, its
// settings, its share), what keeps it (its backup), what takes it out of the library.
enum class ProjectMenuGroup { reach, keep, remove };

// A row of the menu of the project at `path` titled `title`: drawn from `app`, its choice runs on
// `ops`.
using ProjectMenuRow = std::function<MenuRow(const App& app, App& ops, const std::string& path, const std::string& title)>;

class ProjectMenuRows {
 public:
  // Adds a row below those of its group added before it.
  void add(ProjectMenuGroup group, ProjectMenuRow row) { rows_.emplace_back(group, std::move(row)); }
  // The menu's rows for one project, group by group.
  std::vector<MenuRow> rows(const App& app, App& ops, const std::string& path, const std::string& title) const;

 private:
  std::vector<std::pair<ProjectMenuGroup, ProjectMenuRow>> rows_;
};

// Adds the library's menus to the window's surfaces and its own rows to a project's menu; the rows'
// choices run on `ops`.
void add_library_menus(Surfaces& window, App& ops);

}  // namespace tessomar_desktop::library
