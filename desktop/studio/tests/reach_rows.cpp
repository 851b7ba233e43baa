// The operations of this feature an author starts from the window, as rows of the reach test
// (desktop/tests/reach_test.cpp, which gathers every feature's rows).

#include "desktop/tests/reach.h"

namespace tsm_reach {
namespace {

// A card in the editor, the keyboard in its text.
void typing_in_card(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// The card's own search open over "甲的正文，乙的正文", "的" typed: the first match selected.
void text_search_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->replace_all_as_one_edit("\u7532\u7684\u6b63\u6587\uff0c\u4e59\u7684\u6b63\u6587");
  w.app.studio().open_text_search();
  w.settle();
  tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromUtf8("\u7684"));
  w.settle();
}
int selection_start(ReachWindow& w) { return w.app.editor()->plain_editor()->textCursor().selectionStart(); }
// A new card made by key, its name being typed in the editor's title.
void naming_new_card(ReachWindow& w) {
  w.writing("\u7532");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
  w.settle();
}
// The folder 卷一 being renamed in its tree row.
void renaming_folder(ReachWindow& w) {
  w.writing("\u7532");
  w.app.cards().start_rename(w.id("\u5377\u4e00"), false);
  w.settle();
}
void home_with_card(ReachWindow& w) {
  w.writing("\u7532");
  w.app.shell().navigate(Screen::home);
  w.settle();
}
// The card 甲 in the editor, the caret after its second character, and the home page shown.
void home_with_caret_inside(ReachWindow& w) {
  w.writing("\u7532");
  w.app.editor()->move_caret_to_char(2);
  w.app.shell().navigate(Screen::home);
  w.settle();
}
// The keyboard is on the page of `screen`, shown, and not nowhere.
bool keyboard_on_page(ReachWindow& w, Screen screen, const char* page) {
  QWidget* focused = QApplication::focusWidget();
  QWidget* frame = w.find(page);
  return w.app.shell().state().screen == screen && focused != nullptr && focused->isVisible() && frame != nullptr &&
         (focused == frame || frame->isAncestorOf(focused));
}
// The projects page shown, the keyboard in its search.
void projects_shown(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.settle();
}
// The wall of the whole project, the folder 卷一 selected on it.
void folder_picked_on_wall(ReachWindow& w) {
  w.writing("\u7532");
  w.app.frame().set_mode(StudioMode::wall);
  tsm_desktop_test::state_of(w.app.cards()).selected_id = w.id("\u5377\u4e00");
  w.settle();
  w.find("studio")->setFocus(Qt::MouseFocusReason);
  w.settle();
}
void wall_shown(ReachWindow& w) {
  w.app.frame().set_mode(StudioMode::wall);
  w.settle();
}
// The wall shown while the card 甲 stays in the editor.
void wall_shown_beside_card(ReachWindow& w) {
  w.writing("\u7532");
  wall_shown(w);
}
// A card in the editor, the keyboard on the element `id` as Tab leaves it.
void tabbed_to(ReachWindow& w, const char* id) {
  card_in_editor(w);
  w.find(id)->setFocus(Qt::TabFocusReason);
  w.settle();
}
void tabbed_to_wall_segment(ReachWindow& w) { tabbed_to(w, "seg0"); }
void tabbed_to_new(ReachWindow& w) { tabbed_to(w, "sidebar-new"); }
// In the smallest window, where the side panel floats over the main column: the assistant, or the
// card 乙 as the reference card, beside 甲 in the editor.
void floating_ai(ReachWindow& w) {
  w.window.resize(720, 480);
  w.writing("\u7532");
  w.app.ai().open_panel();
  w.settle();
}
void floating_reference(ReachWindow& w) {
  w.window.resize(720, 480);
  w.writing("\u7532");
  w.app.studio().open_ref_card(w.id("\u4e59"));
  w.settle();
}

}  // namespace

std::vector<Row> studio_rows() {
  return {
      {"close the floating assistant beside its column", floating_ai, {.click = "panel-scrim"},
       [](ReachWindow& w) { return !w.app.ai().state().panel_open && !w.shown("ai-panel"); }},
      {"close the floating reference card beside its column", floating_reference, {.click = "panel-scrim"},
       [](ReachWindow& w) { return !w.app.studio().state().ref_card_id && !w.shown("studio-right-panel"); }},
      // Where the keyboard lands after an operation: where the next keystroke belongs.
      {"name a new card and write on", naming_new_card, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return !tsm_desktop_test::state_of(w.app.cards()).renaming && keyboard_in_editor(w); }},
      {"rename a folder and stay on its row", renaming_folder, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) {
         return !tsm_desktop_test::state_of(w.app.cards()).renaming && keyboard_in(w.find("file-tree")) &&
                tsm_desktop_test::state_of(w.app.cards()).tree_cursor_id == w.id("\u5377\u4e00");
       }},
      {"continue writing from the home page", home_with_card, {.click = "hero"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w); }},
      {"open the find panel by key", wall_shown,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F)},
       [](ReachWindow& w) { return w.shown("find-box") && keyboard_in(w.app.studio().find_input()->editor_widget()); }},
      // The new project is named first: typing replaces the template's name the title shows.
      {"open the new project dialog and name the project", projects_shown, {.click = "new-proj-head"},
       [](ReachWindow& w) {
         auto* title = qobject_cast<QLineEdit*>(w.app.library().new_project_title_input()->editor_widget());
         return w.app.library().state().new_project_open && keyboard_in(title) && !title->text().isEmpty() &&
                title->selectedText() == title->text();
       }},
      {"create a project by Enter in its title", naming_new_project, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return !w.app.library().state().new_project_open; }},
      {"create a project and keep the keyboard in the studio", naming_new_project, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == Screen::studio && w.app.session().project() &&
                w.app.session().project()->root() != w.root &&
                (w.app.save().state().editing_id ? keyboard_in_editor(w) : keyboard_in(w.find("studio")));
       }},
      {"open a project and write in its card", recent_in_tray, {.tray_item = "recent:0"},
       [](ReachWindow& w) {
         return w.app.session().project() && w.app.session().project()->root() == w.other &&
                w.app.save().state().editing_id && keyboard_in_editor(w);
       }},
      {"go to the wall by key and keep the keyboard on it", typing_in_card,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_1)},
       [](ReachWindow& w) {
         return w.app.frame().state().mode == StudioMode::wall && keyboard_in(w.find("studio"));
       }},
      {"go back to the text by key and write", wall_shown_beside_card,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_2)},
       [](ReachWindow& w) { return w.app.frame().state().mode == StudioMode::body && keyboard_in_editor(w); }},
      // The book's pages take the keyboard to be turned, with no ring around the whole book.
      {"go to the stitched book by key and read it by key", typing_in_card,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_3)},
       [](ReachWindow& w) {
         return w.app.frame().state().mode == StudioMode::stitch && w.shown("book-pages") &&
                keyboard_in(w.find("book-pages")) && !w.shown("focus-ring");
       }},
      {"pick the text tab and write", wall_shown_beside_card, {.click = "seg1"},
       [](ReachWindow& w) { return w.app.frame().state().mode == StudioMode::body && keyboard_in_editor(w); }},
      {"go to the studio from the rail and write", home_with_card, {.click = "nav-studio"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w); }},
      {"go home from the rail with the keyboard on the page", typing_in_card, {.click = "nav-home"},
       [](ReachWindow& w) { return keyboard_on_page(w, Screen::home, "home"); }},
      {"go to the settings from the rail with the keyboard on the page", typing_in_card, {.click = "nav-settings"},
       [](ReachWindow& w) { return keyboard_on_page(w, Screen::settings, "settings"); }},
      // On the projects page the author types to find a project, however the page was reached.
      {"go to the projects from the rail and search", typing_in_card, {.click = "nav-projects"},
       [](ReachWindow& w) { return keyboard_in(w.app.library().projects_search_input()->editor_widget()); }},
      {"go to the projects from the home page and search", home_with_card, {.click = "home-see-all"},
       [](ReachWindow& w) { return keyboard_in(w.app.library().projects_search_input()->editor_widget()); }},
      {"go to the corpus from the rail and ask", typing_in_card, {.click = "nav-corpus"},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == Screen::chat && keyboard_in(w.app.chat().chat_input()->editor_widget());
       }},
      // Continuing writes on where the author left the card, or after its text when nothing says where.
      {"continue writing after the last word of the card", home_with_card, {.click = "hero"},
       [](ReachWindow& w) {
         const std::string text = w.app.editor()->text();
         return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w) &&
                w.app.editor()->caret_char() == tessomar_common::utf8::count_chars(tessomar_common::utf8::trim_end(text));
       }},
      {"continue writing where the caret was left", home_with_caret_inside, {.click = "hero"},
       [](ReachWindow& w) {
         return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w) && w.app.editor()->caret_char() == 2;
       }},
      {"leave the text by key", typing_in_card, {.chord = QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)},
       [](ReachWindow& w) { return QApplication::focusWidget() != nullptr && !keyboard_in_editor(w); }},
      {"rename the folder on the wall from its title", wall_of_folder, {.click = "wall-title"},
       [](ReachWindow& w) { return renamed_in_header(w, "\u5377\u4e00"); }},
      {"make a card in the folder picked on the wall", folder_picked_on_wall,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_N)},
       [](ReachWindow& w) {
         const auto* made = w.app.save().state().editing_id ? w.app.session().card(*w.app.save().state().editing_id) : nullptr;
         return made != nullptr && made->parent == w.id("\u5377\u4e00");
       }},
      // The card's own search.
      {"search the text of the card by key", typing_in_card, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_F)},
       [](ReachWindow& w) {
         return w.shown("text-search") && !w.shown("find-box") &&
                QApplication::focusWidget() == w.find<QWidget>("text-search-input");
       }},
      {"go to the next match in the card", text_search_open, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return selection_start(w) == 6; }},
      {"close the search of the card", text_search_open, {.chord = QKeyCombination(Qt::Key_Escape)},
       [](ReachWindow& w) {
         return !w.shown("text-search") && QApplication::focusWidget() == w.app.editor()->editor_widget();
       }},
      {"open the context menu of the text by key", typing_in_card, {.chord = QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)},
       [](ReachWindow&) {
         QWidget* popup = QApplication::activePopupWidget();
         const bool shown = popup != nullptr && popup->objectName() == "editor-context-menu";
         if (popup != nullptr) popup->close();
         return shown;
       }},
      // The toolbar's and the sidebar's controls answer the keyboard.
      {"switch to the wall from the mode switcher by key", tabbed_to_wall_segment, {.chord = QKeyCombination(Qt::Key_Space)},
       [](ReachWindow& w) { return w.app.frame().state().mode == StudioMode::wall; }},
      {"open the new node menu from the sidebar by key", tabbed_to_new, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return w.shown("card-menu"); }},
  };
}

}  // namespace tsm_reach
