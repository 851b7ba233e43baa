#pragma once
// The popup menus of the window. At most one is open at a time: opening one replaces whichever was
// open. Each records where it opened, in window coordinates.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <variant>

#include "desktop/app/app_types.h"
#include "desktop/cards/node_action.h"

namespace tessomar_desktop {

// The card menu of a card, or of the project itself when `target` is none.
struct CardMenu {
  std::optional<std::string> target;
  float x = 0;
  float y = 0;
  // The highlighted row, moved by the arrow keys.
  std::optional<NodeAction> cursor;
};

// The status menu of one card.
struct StatusMenu {
  std::string card_id;
  float x = 0;
  float y = 0;
};

// The projects page's sort order menu.
struct SortMenu {
  float x = 0;
  float y = 0;
};

// The projects page's cloud menu.
struct CloudMenu {
  float x = 0;
  float y = 0;
};

// The typesetting template menu of the settings page.
struct TemplateMenu {
  float x = 0;
  float y = 0;
};

// The prose font menu of the settings page.
struct ProseFontMenu {
  float x = 0;
  float y = 0;
};

// The "⋯" menu of a project on the projects page.
struct ProjectMenu {
  std::optional<std::string> target;
  float x = 0;
  float y = 0;
};

// The trash page's item menu; what it holds comes with the trash page.
struct TrashMenu {};

using OpenMenu = std::variant<CardMenu, StatusMenu, SortMenu, CloudMenu, TemplateMenu, ProseFontMenu, ProjectMenu,
                              TrashMenu>;

struct MenusState {
  std::optional<OpenMenu> open;
  // The studio's project switcher; every menu that opens closes it.
  bool switcher_open = false;
  // The card menu takes the keyboard while it is open; the element that had it before gets it back
  // on the first render pass after the menu closed.
  FocusHandle menu_focus{"menu"};
  QPointer<QWidget> focus_before_menu;

  // The open menu when it is of kind `Menu`.
  template <class Menu>
  const Menu* get() const {
    return open ? std::get_if<Menu>(&*open) : nullptr;
  }
  template <class Menu>
  Menu* get() {
    return open ? std::get_if<Menu>(&*open) : nullptr;
  }
  template <class Menu>
  bool is_open() const {
    return get<Menu>() != nullptr;
  }
  // Closes the open menu when it is of kind `Menu`; true when it was.
  template <class Menu>
  bool close() {
    if (!is_open<Menu>()) return false;
    open.reset();
    return true;
  }
};

}  // namespace tessomar_desktop
