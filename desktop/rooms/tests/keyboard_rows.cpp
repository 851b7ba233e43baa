// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

std::optional<WindowSurface> rooms_surface_in(std::string_view name) {
  if (name == "join")
    return WindowSurface{Screen::home, [](KeyboardOwnerTest& t) { t.app.rooms().join_from_home(); },
            [](const App& a) { return a.rooms().state().join.has_value(); }};
  if (name == "toolbar's more menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_toolbar_menu({{600, 40}, true, true, true, true}); },
            [](const App& a) { return a.shell().menus().is_open<ToolbarMenu>(); }, nullptr, nullptr,
            // Down then Up lights its first row, back to the card opened before; the author goes
            // on to the card again.
            [](KeyboardOwnerTest& t) {
              EXPECT_NE(t.app.save().state().editing_id, std::optional<std::string>(t.id("乙")));
              ASSERT_TRUE(t.app.studio().select(t.id("乙")));
              t.settle();
            }};
  if (name == "share")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.rooms().open_share(t.root.string()); },
            [](const App& a) { return a.rooms().state().share_target.has_value(); }, "starts sharing the book through the companion"};
  return std::nullopt;
}

}  // namespace

KeyboardRows rooms_keyboard_rows() {
  KeyboardRows rows;
  rows.over_the_card = {
      {"share dialog", [](KeyboardOwnerTest& t) { t.app.rooms().open_share(t.root.string()); }, window_table},
      {"toolbar's more menu", [](KeyboardOwnerTest& t) { t.app.shell().open_toolbar_menu({{600, 40}, true, true, true, true}); }, window_table},
  };
  rows.dialogs = {
      {"share dialog", Screen::studio, [](KeyboardOwnerTest& t) { t.app.rooms().open_share(t.root.string()); },
       [](const App& a) { return a.rooms().state().share_target.has_value(); }, false},
  };
  rows.surface_in = rooms_surface_in;
  return rows;
}

}  // namespace tsm_keyboard
