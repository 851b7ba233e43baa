// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {

std::vector<Row> keys_rows() {
  return {
      // The keyboard shortcuts.
      {"show the keyboard shortcuts by key from the palette",
       [](ReachWindow& w) {
         card_in_editor(w);
         palette_with(w, "\u5feb\u6377\u952e");  // 快捷键
       },
       {.chord = QKeyCombination(Qt::NoModifier, Qt::Key_Return)}, [](ReachWindow& w) { return w.shown("keymap-panel"); }},
      {"show the keyboard shortcuts from the toolbar", card_in_editor, {.click = "keymap-open"},
       [](ReachWindow& w) { return w.shown("keymap-panel"); }},
      {"list what a narrow toolbar left out under its more button",
       [](ReachWindow& w) {
         card_in_editor(w);
         w.app.shell().set_sidebar_width(360);
         w.window.resize(720, 480);
         w.settle();
       },
       {.click = "toolbar-more"}, [](ReachWindow& w) { return w.shown("toolbar-more-menu"); }},
      {"close the keyboard shortcuts", shortcuts_open, {.click = "keymap-close"},
       [](ReachWindow& w) { return !w.shown("keymap-panel"); }},
  };
}

}  // namespace tsm_reach
