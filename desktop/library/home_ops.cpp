// The home page's two actions for an empty library.

#include "desktop/app/app.h"
#include "desktop/library/library.h"

namespace tessomar_desktop {

void App::join_from_home() {
  // The typesetting dialogs hold text the author is writing; the join dialog would cover them.
  if (paper.style_dialog.open || paper.ai_style_dialog.open) return;
  rooms.join_generation += 1;
  rooms.join = JoinCollab{};
  inputs.join_link_input->clear();
  inputs.join_title_input->clear();
  notify();
}

namespace library {

void Library::new_project_from_home() {
  App& a = app();
  a.navigate(Screen::projects);
  if (a.shell.screen == Screen::projects) open_new_project();
}

}  // namespace library

}  // namespace tessomar_desktop
