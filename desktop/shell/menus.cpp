// The popup menus of the window: opening and closing them.

#include <QApplication>
#include <QWidget>

#include "desktop/app/app.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace shell {

// Shared by the menus that leave the keyboard focus alone; open_card_menu does these steps itself
// because it also moves the focus.
void Shell::open_popup(OpenMenu menu) {
  state_.menus.switcher_open = false;
  state_.menus.open = std::move(menu);
  changed();
}

void Shell::open_card_menu(const std::optional<std::string>& id, float x, float y) {
  MenusState& menus = state_.menus;
  menus.switcher_open = false;
  menus.open = CardMenu{{x, y}, id, std::nullopt};
  QWidget* focused = QApplication::focusWidget();
  // If the menu widget already has the focus, the holder recorded earlier is kept; otherwise the
  // focus would later be given back to the menu itself.
  if (!focused || focused->objectName().toStdString() != menus.menu_focus.name) menus.focus_before_menu = focused;
  if (QWidget* window = app().window()) {
    const QString name = QString::fromStdString(menus.menu_focus.name);
    if (auto* menu = window->findChild<QWidget*>(name)) menu->setFocus();
  }
  changed();
}

// Leaves a menu of another kind open, whereas dismiss_menu closes whichever is open.
void Shell::close_card_menu() {
  state_.menus.close<CardMenu>();
  changed();
}

void Shell::dismiss_menu() {
  state_.menus.open.reset();
  changed();
}

void Shell::open_status_menu(const std::string& id, float x, float y) { open_popup(StatusMenu{{x, y}, id}); }

void Shell::close_status_menu() {
  state_.menus.close<StatusMenu>();
  changed();
}

// The menu is anchored 16 below the given point: a y of 100 gives 116.
void Shell::open_sort_menu(float x, float y) { open_popup(SortMenu{{x, y + 16}}); }

void Shell::open_cloud_menu(float x, float y) { open_popup(CloudMenu{{x, y + 16}}); }

void Shell::open_project_menu(const std::string& path, float x, float y) { open_popup(ProjectMenu{{x, y}, path}); }

void Shell::open_paper_tmpl_menu(float x, float y) { open_popup(TemplateMenu{{x, y + 16}}); }

void Shell::open_prose_font_menu(float x, float y) { open_popup(ProseFontMenu{{x, y + 16}}); }

void Shell::open_toolbar_menu(ToolbarMenu menu) {
  menu.y += 16;
  open_popup(menu);
}

// Does not call changed(), unlike dismiss_menu, so a caller that needs a redraw has to ask for it.
void Shell::close_popups() { state_.menus.open.reset(); }

void Shell::set_card_menu_cursor(NodeAction action) {
  if (CardMenu* menu = state_.menus.get<CardMenu>()) menu->cursor = action;
}

void Shell::open_switcher() {
  // The switcher is not part of OpenMenu, so each side has to close the other explicitly.
  state_.menus.open.reset();
  state_.menus.switcher_open = true;
}

void Shell::close_switcher() { state_.menus.switcher_open = false; }

}  // namespace shell

}  // namespace tessomar_desktop
