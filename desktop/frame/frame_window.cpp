#include "desktop/app/surfaces.h"
#include "desktop/frame/frame.h"

namespace tessomar_desktop::frame {

void Frame::add_to_window(Surfaces& window) {
  // Escape on the open overlay: its own cancel where it was added with one, else it closes and the
  // keyboard goes back to the writing.
  window.on_escape(EscapeStep::overlay, [this](App& a) {
    if (!state().overlay) return false;
    const StudioOverlay* open = overlays_.find(state().overlay);
    if (open != nullptr && open->escape) {
      open->escape(a);
    } else {
      close_overlay_return_keyboard();
    }
    return true;
  });
  window.on_escape(EscapeStep::mode, [this](App&) {
    if (!state().focus_mode) return false;
    exit_focus();
    return true;
  });
}

}  // namespace tessomar_desktop::frame
