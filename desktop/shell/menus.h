#pragma once
// The popup menus of the window. At most one is open at a time: opening one replaces whichever was
// open.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <variant>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

// Where a menu opened, in window coordinates.
struct MenuAt {
  float x = 0;
  float y = 0;
};

// The card menu of a card, or of the project itself when `target` is none.
struct CardMenu : MenuAt {
  std::optional<std::string> target;
  // The highlighted row, moved by the arrow keys.
  std::optional<NodeAction> cursor;
};

// The status menu of one card.
struct StatusMenu : MenuAt {
  std::string card_id;
};

// The projects page's sort order menu and cloud menu.
struct SortMenu : MenuAt {};
struct CloudMenu : MenuAt {};
// The settings page's typesetting template menu and prose font menu.
struct TemplateMenu : MenuAt {};
struct ProseFontMenu : MenuAt {};

// The "⋯" menu of a project on the projects page.
struct ProjectMenu : MenuAt {
  std::optional<std::string> target;
};

// The pop-over of the studio sidebar's trash: for the trash node as a whole (no entry), or for one
// entry of the card trash of the project at `root`.
struct TrashMenuEntry {
  std::string root;
  std::string entry;
  std::string name;
};
struct TrashMenu : MenuAt {
  std::optional<TrashMenuEntry> on;
};

// The studio toolbar's "⋯" menu: the toolbar's controls a narrow window has no room for.
struct ToolbarMenu : MenuAt {
  bool history = false;
  bool help = false;
  bool share = false;
  bool exporting = false;
};

using OpenMenu = std::variant<CardMenu, StatusMenu, SortMenu, CloudMenu, TemplateMenu, ProseFontMenu, ProjectMenu,
                              TrashMenu, ToolbarMenu>;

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
