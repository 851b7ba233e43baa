// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {

KeyboardRows export_keyboard_rows() {
  KeyboardRows rows;
  rows.overlays = {
      {exports::kExportDialog,
       {"export dialog", [](KeyboardOwnerTest& t) { t.app.exports().open_export(std::nullopt); },
        "starts an export job; the dialog tests follow one to its file"}},
  };
  return rows;
}

}  // namespace tsm_keyboard
