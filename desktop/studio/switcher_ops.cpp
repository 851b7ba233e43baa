// The studio's project switcher: a popup of recent projects over the studio.

#include "desktop/app/app.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

void App::open_switcher_menu() {
  studio.overlay = StudioOverlay::none;
  menus.close<CardMenu>();
  menus.close<StatusMenu>();
  menus.open.reset();
  // An empty popup fills in once the library is read.
  if (library.rows.empty() && !library.rows_loading) refresh_home();
  menus.switcher_open = true;
  notify();
}

void App::close_switcher_menu() {
  menus.switcher_open = false;
  notify();
}

void App::switch_to_project(const std::string& root) {
  menus.switcher_open = false;
  notify();
  session().open_project_async(root, AfterOpen::stay());
}

std::vector<studio::SwitcherRow> App::switcher_rows() const {
  if (!session().project()) return studio::switcher_rows(library.rows, library.keys, nullptr);
  // The open project's root key is its root as text, invalid UTF-8 replaced.
  const studio::OpenProjectRow open{session().state().project_path, session().state().project_path, session().project()->title()};
  return studio::switcher_rows(library.rows, library.keys, &open);
}

}  // namespace tessomar_desktop
