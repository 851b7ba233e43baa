// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"
#include "desktop/timeline/timeline.h"

namespace tsm_reach {
namespace {

// The history panel over 甲 showing that the companion refused the book's history, which stood
// behind a link while the panel read it; the way is a folder again by the time the author retries.
void history_refused_then_back(ReachWindow& w) {
  w.writing("\u7532");
  w.app.timeline().enable(false);
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return w.app.timeline().state().on == true;
  }, 20000));
  const fs::path history = w.root / ".tessomar" / "history";
  const fs::path real = w.root / ".tessomar" / "real-history";
  fs::rename(history, real);
  fs::create_directory_symlink(real, history);
  w.app.timeline().toggle_history();
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return w.app.timeline().state().refused.has_value() && w.shown("timeline-retry");
  }, 20000));
  fs::remove(history);
  fs::rename(real, history);
}

}  // namespace

std::vector<Row> timeline_rows() {
  return {
      // The history panel while the companion refuses the book's history.
      {"read a refused history again", history_refused_then_back, {.click = "timeline-retry"},
       [](ReachWindow& w) { return !w.app.timeline().state().refused && w.shown("timeline-keep-now"); }},
  };
}

}  // namespace tsm_reach
