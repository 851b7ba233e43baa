// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {

KeyboardRows timeline_keyboard_rows() {
  KeyboardRows rows;
  rows.overlays = {
      {timeline::kHistory,
       {"history popover", [](KeyboardOwnerTest& t) { t.app.timeline().toggle_history(); },
        "restores a version over the card; the history tests restore and undo it"}},
  };
  return rows;
}

}  // namespace tsm_keyboard
