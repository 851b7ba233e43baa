// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

std::optional<WindowSurface> chat_surface_in(std::string_view name) {
  if (name == "clear chat")
    return WindowSurface{Screen::chat, [](KeyboardOwnerTest& t) { t.app.chat().clear_pressed(); },
            [](const App& a) { return a.chat().state().clear_confirm_open; }};
  return std::nullopt;
}

}  // namespace

KeyboardRows chat_keyboard_rows() {
  KeyboardRows rows;
  rows.surface_in = chat_surface_in;
  return rows;
}

}  // namespace tsm_keyboard
