#pragma once
// The application globals: the `App` of the main window, and whether a tray icon is shown. Read and
// written on the UI thread only.

#include <QPointer>

namespace tessomar_desktop {

class App;

struct AppGlobals {
  QPointer<App> app_ref;
  // A tray icon is shown now: the window's close button then hides the window instead of quitting.
  bool tray_present = false;
};

AppGlobals& globals();

}  // namespace tessomar_desktop
