#pragma once
// The statistics panel of the card in the editor: the figures of its text and the metadiscourse
// markers found in it, worked out on the window's background pool from one snapshot of the
// editor's text. The figures follow the moments the text settles (a selection, a save, a restore,
// a deletion), not each keystroke; the report is worked out only while its tab shows, from the
// same snapshot as the figures. An answer for an earlier refresh, a closed panel or another card
// is dropped. Whatever closes the panel drops both.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/analysis/analysis_state.h"
#include "desktop/app/feature.h"
#include "project/records.h"

namespace tessomar_desktop::analysis {

class Analysis : public Feature {
 public:
  explicit Analysis(App& app);

  const AnalysisState& state() const { return state_; }

  // Ctrl+/, the editor header's button and the scrim: opens the panel on the writing card (or
  // says that one is needed), or closes it.
  void toggle();
  // Closes the panel and drops its figures; asks for no render pass.
  void close_panel();
  // Escape: closes the panel as `close_panel` does; false when it was not shown.
  bool dismiss();
  // Works the figures out again for the card in the editor, when the panel shows.
  void refresh();
  // A tab of the strip: shows it, working the report out when it is the metadiscourse tab.
  void choose_tab(AnalysisTab tab);

  // The command palette's entry: the key of the reason it is disabled (the panel closed and no
  // writing card selected), else none; running it refreshes an open panel and opens a closed one.
  std::optional<std::string_view> command_disabled_reason() const;
  void run_command();

  // The id of the selected card when it is a writing card whose text the editor holds.
  std::optional<std::string> writing_card() const;

  // What it shows over the window and what Escape closes of it; its figures are worked out again
  // each time the editor's text settles.
  void add_to_window(Surfaces& window) override;
  void reset_for_project() override;
  void side_panel_claimed() override;

  // How a text's figures and report are worked out, on a pool thread. Tests put a held worker here.
  std::function<StatsState(std::string_view)> compute_stats;
  std::function<Report(std::string_view)> compute_report;
  // Another screen closes the panel.
  void screen_changed(Screen from, Screen to) override;

 private:
  friend struct test_access::StateAccess;

  void ensure_report();

  AnalysisState state_;
};

}  // namespace tessomar_desktop::analysis
