// The studio's project switcher: a popup of recent projects over the studio.

#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::open_switcher() {
  App& a = app();
  state_.overlay = StudioOverlay::none;
  a.menus.close<CardMenu>();
  a.menus.close<StatusMenu>();
  a.menus.open.reset();
  // An empty popup fills in once the library is read.
  const LibraryList library = library_list();
  if (library.rows->empty() && !library.reading) read_library();
  a.menus.switcher_open = true;
  a.notify();
}

void Studio::close_switcher() {
  app().menus.switcher_open = false;
  app().notify();
}

void Studio::switch_to_project(const std::string& root) {
  App& a = app();
  a.menus.switcher_open = false;
  a.notify();
  a.session().open_project_async(root, AfterOpen::stay());
}

std::vector<SwitcherRow> Studio::switcher_rows() const {
  const App& a = app();
  const LibraryList library = library_list();
  if (!a.session().project()) return studio::switcher_rows(*library.rows, *library.keys, nullptr);
  // The open project's root key is its root as text, invalid UTF-8 replaced.
  const OpenProjectRow open{a.session().state().project_path, a.session().state().project_path, a.session().project()->title()};
  return studio::switcher_rows(*library.rows, *library.keys, &open);
}

}  // namespace tessomar_desktop::studio
