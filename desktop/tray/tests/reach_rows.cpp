// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// The tray and the quick-write window.
bool quick_write_shown(ReachWindow& w) { return w.shown("quicknote-window"); }
// The quick-write window open with a note, the keyboard in it.
void quick_note_typed(ReachWindow& w) {
  w.app.tray().open_quick_note();
  w.settle();
  auto* input = w.find<TextInput>("quicknote-input");
  ASSERT_NE(input, nullptr);
  input->set_text("\u96e8\u591c");
  input->window()->activateWindow();
  input->editor_widget()->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([input] { return QApplication::focusWidget() == input->editor_widget(); }, 20000));
}

}  // namespace

std::vector<Row> tray_rows() {
  return {
      // The tray and the quick-write window.
      {"open the quick write window from the tray", [](ReachWindow&) {}, {.tray_item = "quicknote"}, quick_write_shown},
      {"open the quick write window by the global hotkey", [](ReachWindow&) {}, {.hotkey = true}, quick_write_shown},
      {"bring the window forward from the tray", [](ReachWindow& w) { w.window.hide(); }, {.tray_item = "open"},
       [](ReachWindow& w) { return w.window.isVisible(); }},
      {"open a recent project from the tray", recent_in_tray, {.tray_item = "recent:0"},
       [](ReachWindow& w) {
         return w.app.session().state().opening_path == w.other.string() ||
                (w.app.session().project() != nullptr && w.app.session().project()->root() == w.other);
       }},
      {"show every project from the tray", [](ReachWindow&) {}, {.tray_item = "recent_more"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::projects; }},
      {"take the next update step from the tray",
       [](ReachWindow& w) {
         update_row(w, [](tessomar_desktop::UpdateState&) {});
         w.app.shell().navigate(Screen::home);
         w.settle();
       },
       {.tray_item = "update"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::settings && update_of(w).release.has_value(); }},
      {"quit from the tray", [](ReachWindow&) {}, {.tray_item = "quit"}, [](ReachWindow& w) { return w.quit_asked; }},
      {"file a quick note", quick_note_typed, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Return)},
       [](ReachWindow& w) { return w.app.tray().state().quick.closing; }},
      {"close the quick write window", quick_note_typed, {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Escape)},
       [](ReachWindow& w) { return !quick_write_shown(w); }},
  };
}

}  // namespace tsm_reach
