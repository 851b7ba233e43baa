// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include <QRegularExpression>

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {
namespace {

// Describes the card menus, the split chooser and the keys that work in place as rows of
// callbacks: how to open a thing, how to tell that it is open, and what must hold afterwards.
// Building the rows opens nothing; the callbacks act only when a test calls them with its fixture.
// cards_keyboard_rows fills the tables and hands over this lookup, which answers by name and gives
// nullopt for a name it does not know.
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
              // The card comes back some time after the undo call, so the list is polled for up to
              // 20 seconds; it is fetched anew on each try.
              EXPECT_TRUE(t.wait_settled([&t] {
                const auto& now = t.app.session().state().list;
                return std::any_of(now.begin(), now.end(), [](const auto& c) { return c.title == "乙"; });
              }, 20000));
              // Looks up 乙 only after the wait, when it is in the list again, and opens it.
              ASSERT_TRUE(t.app.studio().select(t.id("乙")));
              t.settle();
            }};
  // The members left out take their defaults, so this menu has no check of its own after a key.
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
          // Only rules out 乙: an empty optional differs from a filled one, so having no card open
          // passes too.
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
  auto card_menu = [](KeyboardOwnerTest& t) { return t.app.shell().menus().is_open<CardMenu>(); };
  // The tree's list, or the first tile the wall shows.
  static const auto widget_of = [](KeyboardOwnerTest& t, const char* name) -> QWidget* {
    if (std::string_view(name) != "wall") return t.find(name);
    // The pattern takes only names made of "wall" and digits, and hidden tiles are passed over.
    for (QWidget* w : t.window.findChildren<QWidget*>(QRegularExpression("^wall\\d+$"))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  };
  auto keys_in = [](const char* name) {
    return [name](KeyboardOwnerTest& t) {
      QWidget* at = QApplication::focusWidget();
      // For the wall, focus on any widget whose name starts with "wall" will do; for the tree it
      // must be the very widget that find returns.
      return at != nullptr && (std::string_view(name) == "wall" ? at->objectName().startsWith("wall") : at == t.find(name));
    };
  };
  // Builds the opening step of a row: focus the named widget, then press the key. The name is kept
  // as a bare pointer, which holds because the callers pass string literals.
  auto from = [](const char* name, Qt::Key key, Qt::KeyboardModifiers mods, bool wall) {
    return [name, key, mods, wall](KeyboardOwnerTest& t) {
      if (wall) t.app.frame().set_mode(StudioMode::wall);
      // The pass comes before the lookup, so that a switch to the wall has taken effect when a
      // visible tile is searched for.
      t.pass();
      // This lambda runs after cards_keyboard_rows has returned; widget_of is static, so it is
      // still there and needs no capture.
      QWidget* w = widget_of(t, name);
      ASSERT_NE(w, nullptr) << name;
      w->setFocus(Qt::TabFocusReason);
      t.pass();
      t.press(key, mods);
    };
  };
  rows.in_place = {
      {"rename of the open card by F2",
       [](KeyboardOwnerTest& t) {
         t.press(Qt::Key_F2);
         // Typing goes on after F2, and the row's check then expects the rename to be still under
         // way.
         t.type("Zq");
       },
       [](KeyboardOwnerTest& t) { return t.app.cards().state().renaming.has_value(); }},
      {"the tree's card menu by the menu key", from("file-tree", Qt::Key_Menu, Qt::NoModifier, false), card_menu,
       keys_in("file-tree")},
      {"the tree's card menu by Shift+F10", from("file-tree", Qt::Key_F10, Qt::ShiftModifier, false), card_menu,
       keys_in("file-tree")},
      {"a wall tile's card menu by the menu key", from("wall", Qt::Key_Menu, Qt::NoModifier, true), card_menu,
       keys_in("wall")},
      {"a wall tile's card menu by Shift+F10", from("wall", Qt::Key_F10, Qt::ShiftModifier, true), card_menu,
       keys_in("wall")},
  };
  return rows;
}

}  // namespace tsm_keyboard
