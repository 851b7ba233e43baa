// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {

KeyboardRows palette_keyboard_rows() {
  using A = tessomar::Action;
  KeyboardRows rows;
  rows.overlays = {
      {palette::kInsertPalette,
       {"insert palette", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenPalette); }, nullptr,
        pick("丙的", [](const App& a) { return !a.palette().palette_targets().empty(); }),
        [](KeyboardOwnerTest& t, const std::string& before) {
          // The quotation of 丙 at the caret, nothing else changed; Ctrl+Z takes it out.
          const std::string after = t.app.editor()->text();
          const std::size_t at = tessomar_common::utf8::char_to_byte(before, 1);
          ASSERT_GT(after.size(), before.size());
          const std::string quoted = after.substr(at, after.size() - before.size());
          EXPECT_NE(quoted.find("丙的正文"), std::string::npos) << quoted;
          EXPECT_EQ(after.substr(0, at) + after.substr(at + quoted.size()), before);
          EXPECT_EQ(t.app.frame().state().overlay, OverlayId{});
          t.press(Qt::Key_Z, Qt::ControlModifier);
        }}},
      {palette::kCommandPalette,
       {"command palette", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenCmd); }, nullptr,
        pick("拆分", [](const App&) { return true; }),
        // The command picked runs: the split chooser opens, and the Escape after closes it.
        [](KeyboardOwnerTest& t, const std::string&) { EXPECT_EQ(t.app.frame().state().overlay, cards::kSplitPicker); }}},
      {palette::kJumpList,
       {"jump list", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenJump); }, nullptr,
        pick("丙", [](const App&) { return true; }),
        [](KeyboardOwnerTest& t, const std::string&) {
          EXPECT_EQ(t.app.save().state().editing_id, std::optional<std::string>(t.id("丙")));
          back_in_b(t);
        }}},
  };
  rows.over_the_card = {
      {"project switcher", [](KeyboardOwnerTest& t) { t.app.palette().open_switcher(); }, window_table},
  };
  return rows;
}

}  // namespace tsm_keyboard
