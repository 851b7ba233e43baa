#include "desktop/analysis/analysis.h"

namespace tessomar_desktop::analysis {

void Analysis::close_panel() {
  state_.open = false;
  state_.stats.reset();
  state_.meta_report.reset();
}

void Analysis::screen_changed(Screen /*from*/, Screen /*to*/) { close_panel(); }

bool Analysis::dismiss() {
  if (!state_.open) return false;
  state_.open = false;
  return true;
}

void Analysis::reset_for_project() { close_panel(); }

void Analysis::side_panel_claimed() { close_panel(); }

}  // namespace tessomar_desktop::analysis
