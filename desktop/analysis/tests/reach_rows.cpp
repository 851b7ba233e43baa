// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

void analysis_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.analysis().toggle();
  w.settle();
}

}  // namespace

std::vector<Row> analysis_rows() {
  return {
      // The statistics panel.
      {"open the statistics panel", card_in_editor, {.click = "aid-analysis"},
       [](ReachWindow& w) { return w.shown("analysis-panel") && w.shown("an-tab-0"); }},
      {"toggle the statistics panel by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Slash)},
       [](ReachWindow& w) { return w.shown("analysis-panel"); }},
      {"close the statistics panel", analysis_open, {.click = "an-close"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
      {"show the metadiscourse tab", analysis_open, {.click = "an-tab-4"},
       [](ReachWindow& w) { return w.shown("an-help-\u5143\u8bdd\u8bed"); }},
      {"close the floating statistics panel", analysis_open, {.click = "ana-scrim"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
  };
}

}  // namespace tsm_reach
