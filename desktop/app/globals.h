#pragma once
// The application globals: the `App` of the main window and, when the tray was built, the main
// window itself. Read and written on the UI thread only.

#include <QPointer>
#include <QWidget>

namespace tessomar_desktop {

class App;

struct AppGlobals {
  QPointer<App> app_ref;
  // Recorded by the tray set-up; its presence is how the close button knows a tray exists.
  QPointer<QWidget> main_window;
  bool tray_present = false;
};

AppGlobals& globals();

}  // namespace tessomar_desktop
