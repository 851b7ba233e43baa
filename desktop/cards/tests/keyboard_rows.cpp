// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

std::optional<WindowSurface> cards_surface_in(std::string_view name) {
  if (name == "card menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_card_menu(t.id("乙"), 40, 200); },
            [](const App& a) { return a.shell().menus().is_open<CardMenu>(); }, nullptr, nullptr,
            // Up from the first row lights the last, which sends the card to the trash; its undo
            // brings it back.
            [](KeyboardOwnerTest& t) {
              const auto& cards = t.app.session().state().list;
              EXPECT_TRUE(std::none_of(cards.begin(), cards.end(), [](const auto& c) { return c.title == "乙"; }));
              t.app.cards().undo_deletion();
              EXPECT_TRUE(t.wait_settled([&t] {
                const auto& now = t.app.session().state().list;
                return std::any_of(now.begin(), now.end(), [](const auto& c) { return c.title == "乙"; });
              }, 20000));
              ASSERT_TRUE(t.app.studio().select(t.id("乙")));
              t.settle();
            }};
  if (name == "status menu")
    return WindowSurface{Screen::studio, [](KeyboardOwnerTest& t) { t.app.shell().open_status_menu(t.id("乙"), 40, 200); },
            [](const App& a) { return a.shell().menus().is_open<StatusMenu>(); }};
  return std::nullopt;
}

}  // namespace

KeyboardRows cards_keyboard_rows() {
  KeyboardRows rows;
  rows.overlays = {
      {cards::kSplitPicker,
       {"split chooser", [](KeyboardOwnerTest& t) { t.app.frame().open_overlay(cards::kSplitPicker); }, nullptr, nullptr,
        [](KeyboardOwnerTest& t, const std::string&) {
          // 乙 split by its two headings, the first piece open; Ctrl+Z puts 乙 back byte for byte.
          EXPECT_EQ(t.app.frame().state().overlay, OverlayId{});
          EXPECT_NE(t.app.save().state().editing_id, std::optional<std::string>(t.id("乙")));
          t.press(Qt::Key_Z, Qt::ControlModifier);
          t.settle();
          EXPECT_EQ(t.app.save().state().editing_id, std::optional<std::string>(t.id("乙"))) << t.app.toast().text.value_or("");
          back_in_b(t);
        }}},
  };
  rows.over_the_card = {
      {"card menu", [](KeyboardOwnerTest& t) { t.app.shell().open_card_menu(t.id("乙"), 40, 200); }, window_table},
      {"status menu", [](KeyboardOwnerTest& t) { t.app.shell().open_status_menu(t.id("乙"), 40, 200); }, window_table},
  };
  rows.surface_in = cards_surface_in;
  return rows;
}

}  // namespace tsm_keyboard
