// The home page's way to a first project for an empty library.

#include "desktop/app/app.h"
#include "desktop/library/library.h"

namespace tessomar_desktop::library {

void Library::new_project_from_home() {
  App& a = app();
  a.navigate(Screen::projects);
  if (a.shell.screen == Screen::projects) open_new_project();
}

}  // namespace tessomar_desktop::library
