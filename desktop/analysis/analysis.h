#pragma once
// The text analysis panel of the card in the editor: whether it shows, and the figures and the
// metadiscourse markers worked out for the card. The figures belong to the card they were worked
// out for: whatever closes the panel for another card, another screen or another project drops
// them, and they are worked out again when the panel next opens.

#include "desktop/analysis/analysis_state.h"
#include "desktop/app/feature.h"

namespace tessomar_desktop::analysis {

class Analysis : public Feature {
 public:
  explicit Analysis(App& app) : Feature(app) {}

  const AnalysisState& state() const { return state_; }

  // Closes the panel and drops its figures (focus mode, the reference card, another screen).
  void close_panel();
  // Escape hides the panel and keeps its figures; false when it was not shown.
  bool dismiss();

  void reset_for_project() override;
  void side_panel_claimed() override;
  // Another screen closes the panel.
  void screen_changed(Screen from, Screen to) override;

 private:
  friend struct test_access::StateAccess;

  AnalysisState state_;
};

}  // namespace tessomar_desktop::analysis
