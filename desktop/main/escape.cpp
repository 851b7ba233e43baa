/*
 * Passes Escape to the surfaces and notifies the App only when something closed.
 */
#include "desktop/main/escape.h"

#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"

namespace tessomar_desktop {

bool close_topmost(App& app) {
  if (!app.surfaces().escape(app)) return false;
  app.notify();
  return true;
}

}  // namespace tessomar_desktop
