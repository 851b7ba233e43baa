// This feature's rows of the keyboard owner's tables: its dialogs, menus and overlays, what
// opens them and what their keys do (desktop/tests/keyboard_owner_test.cpp gathers every
// feature's rows).

#include "desktop/tests/keyboard_rows.h"

namespace tsm_keyboard {

KeyboardRows studio_keyboard_rows() {
  using A = tessomar::Action;
  KeyboardRows rows;
  rows.overlays = {
      {studio::kFindPanel,
       {"find panel", [](KeyboardOwnerTest& t) { t.app.keys().run(A::FindAll); }, nullptr,
        pick("丙的正文", [](const App& a) { return !a.studio().state().find_hits.empty(); }),
        [](KeyboardOwnerTest& t, const std::string&) {
          EXPECT_EQ(t.app.save().state().editing_id, std::optional<std::string>(t.id("丙")));
          back_in_b(t);
        }}},
      {studio::kOutline,
       {"outline", [](KeyboardOwnerTest& t) { t.app.keys().run(A::OpenOutline); }, nullptr, nullptr,
        [](KeyboardOwnerTest& t, const std::string&) {
          // Down then Up lit the caret's section again: the caret is at its heading's line.
          EXPECT_EQ(t.app.frame().state().overlay, OverlayId{});
          EXPECT_EQ(t.app.editor()->caret_char(), 0u);
          t.app.editor()->move_caret_to_char(1);
        }}},
      {studio::kShortcuts,
       {"shortcut panel", [](KeyboardOwnerTest& t) { t.app.frame().open_overlay(studio::kShortcuts); }}},
  };
  auto editor_menu = [](KeyboardOwnerTest&) {
    QWidget* popup = QApplication::activePopupWidget();
    return popup != nullptr && popup->objectName() == "editor-context-menu";
  };
  rows.in_place = {
      {"in-card find bar, a query found and stepped to",
       [](KeyboardOwnerTest& t) {
         t.app.keys().run(A::Find);
         t.pass();
         t.commit("下雨");
         t.press(Qt::Key_Return);
       },
       [](KeyboardOwnerTest& t) { return t.find("text-search")->isVisible(); }},
      {"the card's context menu by the menu key",
       [](KeyboardOwnerTest& t) {
         t.press(Qt::Key_Menu);
         t.type("Zq");
       },
       editor_menu},
      {"the card's context menu by Shift+F10",
       [](KeyboardOwnerTest& t) {
         t.press(Qt::Key_F10, Qt::ShiftModifier);
         t.type("Zq");
       },
       editor_menu},
  };
  return rows;
}

}  // namespace tsm_keyboard
