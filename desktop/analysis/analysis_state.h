#pragma once
// The text analysis panel of the card in the editor.

#include <optional>

namespace tessomar_desktop {

// The figures of the open card; what they hold comes with the analysis panel.
struct StatsState {};
// The metadiscourse markers found in the open card.
struct Report {};

struct AnalysisState {
  bool open = false;
  std::optional<StatsState> stats;
  std::optional<Report> meta_report;
  bool meta_pending = false;
};

}  // namespace tessomar_desktop
