// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

std::optional<WindowSurface> save_surface_in(std::string_view name) {
  using tsm_desktop_test::state_of;
  if (name == "recovery offer")
    return WindowSurface{Screen::studio,
            [](KeyboardOwnerTest& t) {
              state_of(t.app.save()).recovery_offers.push_back(RecoveryOffer{});
              t.app.notify();
            },
            [](const App& a) { return !a.save().state().recovery_offers.empty(); },
            "answers with a journal's words; the crash tests answer it whole",
            [](App& a) { state_of(a.save()).recovery_offers.clear(); }};
  return std::nullopt;
}

}  // namespace

KeyboardRows save_keyboard_rows() {
  KeyboardRows rows;
  rows.surface_in = save_surface_in;
  return rows;
}

}  // namespace tsm_keyboard
