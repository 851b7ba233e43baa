#pragma once
// The surface of a pop-up menu whose state the shell holds: it shows while the open menu is of its
// kind, is made with the window so it opens at once under the pointer, and draws the rows its
// feature builds at the menu's anchor. The shell's Escape step closes it with the other menus.

#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/components/popup_menu.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

// A menu of the shell's kind `Menu` named `name` in the tests, with the ids "{id}-scrim" and
// "{id}-menu" unless `ids` names them, `width` wide; a press on its scrim runs `close`, and
// `rows(app, menu)` gives its rows on every pass while it is open.
template <class Menu, class Rows>
Surface menu_surface(std::string_view name, const char* id, float width, std::function<void(App&)> close, Rows rows,
                     std::pair<const char*, const char*> ids = {nullptr, nullptr}) {
  return {.name = name,
          .band = SurfaceBand::menu,
          .shown = [](const App& a) { return a.shell().menus().is_open<Menu>(); },
          .make = [id, width, close = std::move(close), ids](QWidget* root, App& app) -> QWidget* {
            auto* menu = new PopupMenu(root, id, width, [close, &app] { close(app); });
            if (ids.first != nullptr) menu->set_ids(ids.first, ids.second);
            return menu;
          },
          .at_start = true,
          .render = [rows = std::move(rows)](QWidget& w, const App& app, const Palette& pal) {
            if (const Menu* menu = app.shell().menus().get<Menu>()) {
              static_cast<PopupMenu&>(w).render(rows(app, *menu), menu->x, menu->y, pal);
            }
          }};
}

}  // namespace tessomar_desktop
