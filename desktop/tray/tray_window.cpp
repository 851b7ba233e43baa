/*
 * Registers the quick-write window as a maker and a renderer; the renderer's unchecked cast holds
 * only for the widget the maker returned.
 */
#include "desktop/app/surfaces.h"
#include "desktop/tray/quick_write.h"
#include "desktop/tray/tray.h"

namespace tessomar_desktop::tray {

void Tray::add_to_window(Surfaces& window) {
  window.add_window({.name = "quick write",
                     .make = [](QWidget* root, App& app) -> QWidget* { return new QuickWriteWindow(root, app); },
                     .render = [](QWidget& w, const App& app) { static_cast<QuickWriteWindow&>(w).render(app); }});
}

}  // namespace tessomar_desktop::tray
