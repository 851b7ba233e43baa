/*
 * Builds the rows of the library's three pop-up menus and registers each menu as a surface of the
 * window. A surface pairs a closing action with a builder that reads the app's state at the time
 * it is called, so labels, ticks and offered rows follow that state. The project menu differs in
 * drawing its rows from a registry that other features can add to. Choices hold the app by
 * reference, so it must outlive them, and hold copies of the path and title they act on.
 */
#include "desktop/library/library_menus.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/menu_surface.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::library {

std::vector<MenuRow> ProjectMenuRows::rows(const App& app, App& ops, const std::string& path,
                                           const std::string& title) const {
  std::vector<MenuRow> out;
  // This list sets the order of the groups, whatever order the rows were added in; a group left
  // out of it would never show. Rows added as reach, remove, keep, reach come out as both reach
  // rows in the order added, then keep, then remove.
  for (const ProjectMenuGroup group : {ProjectMenuGroup::reach, ProjectMenuGroup::keep, ProjectMenuGroup::remove}) {
    for (const auto& [in, row] : rows_) {
      if (in == group) out.push_back(row(app, ops, path, title));
    }
  }
  return out;
}

namespace {

std::vector<MenuRow> sort_menu_rows(const App& app, App& ops) {
  auto label = [](ProjectSort order) -> std::string_view {
    switch (order) {
      case ProjectSort::recent: return "catalog.sort_recent";
      case ProjectSort::name: return "catalog.sort_name";
      case ProjectSort::chars: return "catalog.sort_chars";
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // result.
    return "catalog.sort_recent";
  };
  std::vector<MenuRow> rows;
  // The needs-checking filter counts only while the catalog is ready. With the filter on but no
  // ready catalog, the orders are asked for as if it were off.
  const bool narrowed = app.library().state().browser.attention && catalog_ready(app.library().state().browser.catalog);
  for (ProjectSort order : offered_sorts(narrowed)) {
    // The flag in the middle marks the order now in force.
    rows.push_back(
        {ui::trq(label(order)), app.library().state().browser.sort == order, [&ops, order] { ops.library().pick_sort(order); }});
  }
  return rows;
}

// Gives no rows when no project menu is open or it has no target. The path is copied out of the
// menu, and the title is empty when no library row has that path.
std::vector<MenuRow> project_menu_rows(const App& app, App& ops) {
  const ProjectMenu* menu = app.shell().menus().get<ProjectMenu>();
  if (!menu || !menu->target) return {};
  const std::string path = *menu->target;
  return app.library().project_menu_rows().rows(app, ops, path, app.library().title_of(path));
}

// The library's own rows of a project's menu: its folder and its settings, then taking it out.
void add_project_menu_rows(ProjectMenuRows& menu) {
  using G = ProjectMenuGroup;
  menu.add(G::reach, [](const App&, App& ops, const std::string& path, const std::string&) {
    // The path is captured by value because the parameter is a reference, while the choice runs
    // long after this call has returned.
    return MenuRow{ui::trq("action.reveal_in_finder"), false, [&ops, path] {
                     ops.library().close_project_menu();
                     ops.shell().reveal_path(path);
                   }, {}, "icons/external-link.svg"};
  });
  menu.add(G::reach, [](const App&, App& ops, const std::string& path, const std::string&) {
    return MenuRow{ui::trq("project.menu_settings"), false, [&ops, path] { ops.library().open_project_settings(path); },
                   QStringLiteral("⚙")};
  });
  // Added before the delete row, so it stands above it within the group. The final true is set
  // here only on rows that take out or delete something.
  menu.add(G::remove, [](const App&, App& ops, const std::string& path, const std::string& title) {
    return MenuRow{ui::trq("project.menu_deinit"), false, [&ops, path, title] { ops.library().open_deinit_confirm(path, title); },
                   QStringLiteral("⏏"), nullptr, true};
  });
  menu.add(G::remove, [](const App&, App& ops, const std::string& path, const std::string& title) {
    return MenuRow{ui::trq("project.menu_delete"), false, [&ops, path, title] { ops.library().open_project_delete(path, title); },
                   QStringLiteral("⌫"), nullptr, true};
  });
}

// The menu has two shapes: with an entry it acts on that one trashed card, without one it acts on
// the whole trash node.
std::vector<MenuRow> trash_menu_rows(const App& app, App& ops) {
  const TrashMenu* menu = app.shell().menus().get<TrashMenu>();
  if (!menu) return {};
  if (menu->on) {
    // An entry of a project that is no longer the open one: only the scrim, which closes it.
    if (!app.session().project() || !tessomar_common::same_components(app.session().project()->root(), menu->on->root)) return {};
    return {
        {ui::trq("action.restore"), false, [&ops] { ops.library().trash_menu_restore(); }, QStringLiteral("⟲")},
        {ui::trq("trash.rm_one"), false, [&ops] { ops.library().trash_menu_purge_entry(); }, {}, "icons/tessomar-trash.svg", true},
        {ui::trq("action.reveal_in_finder"), false, [&ops] { ops.library().trash_menu_reveal(); }, QStringLiteral("↗")},
    };
  }
  std::vector<MenuRow> rows;
  // One row serves both directions: an open trash offers to collapse, a closed one to expand, and
  // the arrow changes with the text.
  const bool open = app.cards().state().trash_open;
  rows.push_back({ui::trq(open ? "trash.menu_collapse" : "trash.menu_expand"), false, [&ops] { ops.library().trash_menu_toggle_node(); },
                  open ? QStringLiteral("▾") : QStringLiteral("▸")});
  // The purge row needs an open project and at least one trashed card; its label carries the
  // count, so three cards give n = 3.
  if (app.session().project() && !app.cards().state().trash.cards.empty()) {
    rows.push_back({ui::qs(i18n::trf("trash.menu_purge", {{"n", std::to_string(app.cards().state().trash.cards.size())}})), false,
                    [&ops] { ops.library().trash_menu_purge_cards(); }, {}, "icons/tessomar-trash.svg", true});
  }
  return rows;
}

}  // namespace

// Call this once for each app: adding a row only appends, so a second call would show the
// library's four project menu rows twice.
void add_library_menus(Surfaces& window, App& ops) {
  add_project_menu_rows(ops.library().project_menu_rows());
  window.add(menu_surface<SortMenu>("sort menu", "sort", 180, [](App& a) { a.shell().dismiss_menu(); },
                                    [&ops](const App& app, const SortMenu&) { return sort_menu_rows(app, ops); }));
  window.add(menu_surface<TrashMenu>("trash menu", "trash", 240, [](App& a) { a.library().close_trash_menu(); },
                                     [&ops](const App& app, const TrashMenu&) { return trash_menu_rows(app, ops); },
                                     {"trash-menu-scrim", "trash-menu"}));
  // A project's menu closes only by a click (the shell's Escape step leaves it open).
  window.add(menu_surface<ProjectMenu>("project menu", "proj", 240, [](App& a) { a.library().close_project_menu(); },
                                       [&ops](const App& app, const ProjectMenu&) { return project_menu_rows(app, ops); },
                                       {"proj-menu-scrim", "project-menu"}));
}

}  // namespace tessomar_desktop::library
