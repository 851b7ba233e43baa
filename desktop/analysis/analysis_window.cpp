#include "desktop/analysis/analysis.h"
#include "desktop/app/surfaces.h"

namespace tessomar_desktop::analysis {

void Analysis::add_to_window(Surfaces& window) {
  window.on_escape(EscapeStep::panel, [this](App&) { return dismiss(); });
}

}  // namespace tessomar_desktop::analysis
