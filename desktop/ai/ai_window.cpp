#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/app/surfaces.h"
#include "desktop/frame/frame.h"

namespace tessomar_desktop::ai {

void Ai::add_to_window(Surfaces& window) {
  window.on_escape(EscapeStep::panel, [this](App& a) {
    if (!dismiss()) return false;
    a.frame().return_focus_to_writing();
    return true;
  });
}

}  // namespace tessomar_desktop::ai
