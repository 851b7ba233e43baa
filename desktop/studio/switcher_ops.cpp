// The studio's project switcher: a popup of recent projects over the studio.

#include "desktop/app/app.h"
#include "desktop/library/library.h"

namespace tessomar_desktop {

void App::open_switcher_menu() {
  studio.overlay = StudioOverlay::none;
  menus.close<CardMenu>();
  menus.close<StatusMenu>();
  menus.open.reset();
  // An empty popup fills in once the library is read.
  if (library().state().rows.empty() && !library().state().rows_loading) library().refresh();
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
  open_project_async(root, AfterOpen::stay());
}

std::vector<studio::SwitcherRow> App::switcher_rows() const {
  if (!session.project) return studio::switcher_rows(library().state().rows, library().state().keys, nullptr);
  // The open project's root key is its root as text, invalid UTF-8 replaced.
  const studio::OpenProjectRow open{session.project_path, session.project_path, session.project->title()};
  return studio::switcher_rows(library().state().rows, library().state().keys, &open);
}

}  // namespace tessomar_desktop
