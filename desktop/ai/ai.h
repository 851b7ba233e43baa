#pragma once
// The AI assistant panel of the card in the editor and its runs: whether the panel shows, the job
// panel in front and the kept panel of each job.

#include "desktop/ai/ai_state.h"
#include "desktop/app/feature.h"

namespace tessomar_desktop::ai {

class Ai : public Feature {
 public:
  explicit Ai(App& app) : Feature(app) {}

  const AiState& state() const { return state_; }

  // Hides the panel; the job panel in front stays for when it opens again.
  void close_panel();
  // Escape hides the panel; false when it was not shown.
  bool dismiss();

  // The job panel in front belongs to the project it was opened in.
  void reset_for_project() override;
  void side_panel_claimed() override;
  // Another screen hides the panel.
  void screen_changed(Screen from, Screen to) override;

 private:
  friend struct test_access::StateAccess;

  AiState state_;
};

}  // namespace tessomar_desktop::ai
