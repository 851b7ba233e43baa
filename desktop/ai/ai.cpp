#include "desktop/ai/ai.h"

namespace tessomar_desktop::ai {

void Ai::close_panel() { state_.panel_open = false; }

bool Ai::dismiss() {
  if (!state_.panel_open) return false;
  state_.panel_open = false;
  return true;
}

void Ai::side_panel_claimed() { close_panel(); }

void Ai::screen_changed(Screen /*from*/, Screen /*to*/) { close_panel(); }

void Ai::reset_for_project() {
  state_.panel_open = false;
  state_.current.reset();
}

}  // namespace tessomar_desktop::ai
