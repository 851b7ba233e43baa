/*
 * Ties the panel to its window: the panel's Escape step calls dismiss(), and each settled text
 * calls refresh().
 */
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/save/save.h"

namespace tessomar_desktop::analysis {

void Analysis::add_to_window(Surfaces& window) {
  window.on_escape(EscapeStep::panel, [this](App&) { return dismiss(); });
  app().save().text_settled.listen([this] { refresh(); });
}

}  // namespace tessomar_desktop::analysis
