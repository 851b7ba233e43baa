// The studio's project switcher: a popup of recent projects over the studio.

#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/palette/palette.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::palette {

void Palette::open_switcher() {
  App& a = app();
  a.frame().close_overlay();
  a.shell().open_switcher();
  // An empty popup fills in once the library is read.
  const LibraryState& library = a.library().state();
  if (library.rows.empty() && !library.rows_loading) a.library().refresh();
  a.notify();
}

void Palette::close_switcher() {
  app().shell().close_switcher();
  app().notify();
}

void Palette::switch_to_project(const std::string& root) {
  App& a = app();
  a.shell().close_switcher();
  a.notify();
  a.session().open_project_async(root, AfterOpen::stay());
}

std::vector<SwitcherRow> Palette::switcher_rows() const {
  const App& a = app();
  const LibraryState& library = a.library().state();
  if (!a.session().project()) return palette::switcher_rows(library.rows, library.keys, nullptr);
  // The open project's root key is its root as text, invalid UTF-8 replaced.
  const OpenProjectRow open{a.session().state().project_path, a.session().state().project_path,
                            a.session().project()->title()};
  return palette::switcher_rows(library.rows, library.keys, &open);
}

}  // namespace tessomar_desktop::palette
