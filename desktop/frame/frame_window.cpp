#include "desktop/app/surfaces.h"
#include "desktop/frame/frame.h"

namespace tessomar_desktop::frame {

void Frame::add_to_window(Surfaces& window) {
  window.on_escape(EscapeStep::mode, [this](App&) {
    if (!state().focus_mode) return false;
    exit_focus();
    return true;
  });
}

}  // namespace tessomar_desktop::frame
