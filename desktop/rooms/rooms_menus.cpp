/*
 * Builds the rows of the toolbar's overflow menu and registers that menu, together with the share
 * row of a project's menu. Rows are made from the flags of the `ToolbarMenu` value, and each
 * carries a closure that acts on the app when chosen.
 */
#include "desktop/rooms/rooms_menus.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/cards/cards.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/library/library_menus.h"
#include "desktop/rooms/rooms.h"
#include "desktop/session/session.h"
#include "desktop/shell/menu_surface.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"

namespace tessomar_desktop {

std::vector<MenuRow> toolbar_menu_rows(const ToolbarMenu& menu, App& ops) {
  std::vector<MenuRow> rows;
  // Wraps an operation so that the menu is dismissed before it runs; an operation that opens an
  // overlay or panel then starts with the menu gone. The closure keeps a reference to `ops`, so
  // the app must outlive the rows.
  const auto run = [&ops](std::function<void(App&)> op) {
    return [&ops, op = std::move(op)] {
      ops.shell().dismiss_menu();
      op(ops);
    };
  };
  if (menu.history) {
    rows.push_back({ui::trq("toolbar.nav_back_tip"), false, run([](App& a) { a.cards().nav_go(true); })});
    rows.push_back({ui::trq("toolbar.nav_forward_tip"), false, run([](App& a) { a.cards().nav_go(false); })});
  }
  if (menu.help) {
    rows.push_back({ui::trq("keymap.title"), false, run([](App& a) { a.frame().open_overlay(studio::kShortcuts); })});
  }
  if (menu.share) {
    rows.push_back({ui::trq("share.action"), false, run([](App& a) {
                      // The project is looked up at the click, not when the row is built; with
                      // none open by then, the row does nothing.
                      if (a.session().project()) a.rooms().open_share(a.session().project()->root().string());
                    })});
  }
  if (menu.exporting) rows.push_back({ui::trq("export.do"), false, run([](App& a) { a.exports().open_export(std::nullopt); })});
  return rows;
}

}  // namespace tessomar_desktop

namespace tessomar_desktop::rooms {

void add_rooms_menus(Surfaces& window, App& ops) {
  window.add(menu_surface<ToolbarMenu>("toolbar's more menu", "toolbar-more", 290, [](App& a) { a.shell().dismiss_menu(); },
                                       [&ops](const App&, const ToolbarMenu& menu) { return toolbar_menu_rows(menu, ops); }));
  // The path is captured by value because the row's action runs after this callback has returned.
  ops.library().project_menu_rows().add(library::ProjectMenuGroup::reach,
                                        [](const App&, App& a, const std::string& path, const std::string&) {
                                          return MenuRow{ui::trq("share.menu"), false, [&a, path] { a.rooms().open_share(path); },
                                                         QStringLiteral("↗")};
                                        });
}

}  // namespace tessomar_desktop::rooms
