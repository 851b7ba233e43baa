// The home page's way to a first project for an empty library.

#include "desktop/app/app.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::library {

void Library::new_project_from_home() {
  App& a = app();
  a.shell().navigate(Screen::projects);
  if (a.shell().state().screen == Screen::projects) open_new_project();
}

}  // namespace tessomar_desktop::library
