#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/frame/frame.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop::studio {

void Studio::add_to_window(Surfaces& window) {
  window.on_escape(EscapeStep::overlay, [this](App& a) {
    if (a.frame().state().overlay == StudioOverlay::none) return false;
    escape_overlay();
    return true;
  });
  window.on_escape(EscapeStep::panel, [this](App&) {
    if (!state().ref_switch_open) return false;
    close_ref_switch();
    return true;
  });
  window.on_escape(EscapeStep::panel, [this](App&) {
    if (!state().ref_card_id) return false;
    close_ref_card();
    return true;
  });
}

}  // namespace tessomar_desktop::studio
