// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// A card with two sections in the editor, the caret in the second.
void sections_in_editor(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->replace_all_as_one_edit("# \u4e00\n\n\u7532\n\n# \u4e8c\n\n\u4e59\n");
  // The status line names the section once the typing has paused.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return w.shown("outline-slot");
  }, 20000));
}

}  // namespace

std::vector<Row> editor_rows() {
  return {
      // The editor's status line.
      {"open the outline from the status line", sections_in_editor, {.click = "outline-slot"},
       [](ReachWindow& w) { return w.shown("outline-box"); }},
  };
}

}  // namespace tsm_reach
