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

// Text typed into 甲 after the project's folder went (a drive pulled out): the banner offers the
// ways out that can succeed; the folder picker answers with a folder of the test's.
void folder_gone_under_typing(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->set_text("\u76d8\u62d4\u6389\u4ee5\u540e\u5199\u7684\n");
  w.app.save().on_editor_changed();
  fs::remove_all(w.root);
  w.app.save().autosave_notify();
  w.app.save().settle_background_save();
  fs::create_directories(w.env.tmp / "elsewhere");
  w.app.session().pick_folder = [&w](QWidget*, const std::string&) {
    w.picked = true;
    return std::optional((w.env.tmp / "elsewhere").string());
  };
  w.settle();
}

}  // namespace

std::vector<Row> editor_rows() {
  return {
      // The editor's status line.
      {"open the outline from the status line", sections_in_editor, {.click = "outline-slot"},
       [](ReachWindow& w) { return w.shown("outline-box"); }},
      // The banner over the editor when the project's folder is gone.
      {"save what was typed to another folder", folder_gone_under_typing, {.click = "gone-save-elsewhere"},
       [](ReachWindow& w) { return w.picked && fs::exists(w.env.tmp / "elsewhere" / "\u7532.md"); }},
      {"close the card keeping what was typed in the journal", folder_gone_under_typing, {.click = "gone-close"},
       [](ReachWindow& w) { return !w.app.save().state().editing_id && !w.shown("save-banner"); }},
  };
}

}  // namespace tsm_reach
