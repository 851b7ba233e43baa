#pragma once
// The statistics panel of the card in the editor: whether it shows, the tab it shows, and the
// figures and the metadiscourse report worked out for the card.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "annotate/report.h"
#include "desktop/app/app_types.h"
#include "stats/stats.h"

namespace tessomar_desktop {

using StatsState = tessomar_stats::Stats;
using Report = tessomar_annotate::Report;

enum class AnalysisTab : std::uint8_t { entirety = 0, word = 1, syntax = 2, passage = 3, meta = 4 };
inline constexpr int kAnalysisTabs = 5;

struct AnalysisState {
  bool open = false;
  // Kept when the panel closes: it opens again on the tab last chosen in this run.
  AnalysisTab tab = AnalysisTab::entirety;
  // The figures of the text below; none without a writing card.
  std::optional<StatsState> stats;
  // The report of the same text; worked out only while the metadiscourse tab shows.
  std::optional<Report> meta_report;
  // A refresh is on its way: the figures shown, if any, are those of the refresh before.
  bool computing = false;
  // The report of `text` is on its way.
  bool meta_pending = false;
  // The text the figures were worked out from, and its card: the report is worked out from the
  // same text, never from what the editor holds when the tab is chosen.
  std::shared_ptr<const std::string> text = nullptr;
  std::optional<std::string> card_id = std::nullopt;
  // Bumped by every refresh and close: an answer of an earlier one is dropped.
  Generation generation = 0;
};

}  // namespace tessomar_desktop
