// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

std::optional<OwnWindowRow> tray_own_window_in(std::string_view name) {
  if (name == "quick write")
    return OwnWindowRow{[](KeyboardOwnerTest& t) { t.app.tray().open_quick_note(); },
                        [](const App& a) { return a.tray().state().quick.open; },
                        [](KeyboardOwnerTest& t) { return t.find<TextInput>("quicknote-input")->text(); }};
  return std::nullopt;
}

}  // namespace

KeyboardRows tray_keyboard_rows() {
  KeyboardRows rows;
  rows.own_window_in = tray_own_window_in;
  return rows;
}

}  // namespace tsm_keyboard
