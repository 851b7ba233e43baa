// Every operation an author can start from the window, one row each: how the author starts it (a
// click on an element, a key chord) and what in the window shows that it ran. A row stages the
// window first (a project open, a card in the editor, a panel shown) and gets a fresh window.
// Adding an operation is adding a row.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/analysis/analysis.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"

namespace tsm_studio_test {
namespace {

struct ReachWindow;

// How the author starts an operation: a left click on the element with this id, this chord pressed
// where the keyboard is, or this text typed there.
struct Start {
  std::optional<QString> click = std::nullopt;
  std::optional<QKeyCombination> chord = std::nullopt;
  std::optional<QString> type = std::nullopt;
};

struct Row {
  const char* operation;
  std::function<void(ReachWindow&)> stage;
  Start start;
  std::function<bool(ReachWindow&)> ran;
};

struct ReachWindow : StudioTest {
  KeyDispatcher dispatcher;
  // Whether the import asked the author for files.
  bool import_asked = false;

  void SetUp() override {
    keys::install(dispatcher, [this] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
    open_and_wait(make_book("\u4e66").string());
    app.library().pick_import_paths = [this](QWidget*) -> std::optional<std::vector<std::string>> {
      import_asked = true;
      return std::nullopt;
    };
  }
  void TearDown() override {
    qApp->removeEventFilter(&dispatcher);
    tsm_desktop_test::finish_background_work();
  }
  void TestBody() override {}

  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }
  bool shown(const char* id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  // A writing card in the editor, the keyboard in it.
  void writing(std::string_view title) {
    ASSERT_TRUE(app.studio().select(id(title)));
    app.studio().set_mode(StudioMode::body);
    settle();
  }
};

// Stages shared by several rows.
void card_in_editor(ReachWindow& w) { w.writing("\u7532"); }
// A card in the editor, the keyboard in its text.
void typing_in_card(ReachWindow& w) {
  w.writing("\u7532");
  w.app.inputs.editor->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// A card with two sections in the editor, the caret in the second.
void sections_in_editor(ReachWindow& w) {
  w.writing("\u7532");
  w.app.inputs.editor->replace_all_as_one_edit("# \u4e00\n\n\u7532\n\n# \u4e8c\n\n\u4e59\n");
  // The status line names the section once the typing has paused.
  ASSERT_TRUE(QTest::qWaitFor([&w] {
    w.settle();
    return w.shown("outline-slot");
  }, 20000));
}
void shortcuts_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.studio().toggle_overlay(StudioOverlay::shortcuts);
  w.settle();
}
void jump_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.studio().toggle_jump();
  w.settle();
}
// The jump list open, `query` typed into its search field.
void jump_typed(ReachWindow& w, const char* query) {
  jump_open(w);
  tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromUtf8(query));
  w.settle();
}
void jump_narrowed(ReachWindow& w) { jump_typed(w, "\u4e01"); }
void jump_on_prose(ReachWindow& w) { jump_typed(w, "\u7684"); }
// The card's own search open over "甲的正文，乙的正文", "的" typed: the first match selected.
void text_search_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.inputs.editor->replace_all_as_one_edit("\u7532\u7684\u6b63\u6587\uff0c\u4e59\u7684\u6b63\u6587");
  w.app.studio().open_text_search();
  w.settle();
  tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromUtf8("\u7684"));
  w.settle();
}
int selection_start(ReachWindow& w) { return w.app.inputs.editor->plain_editor()->textCursor().selectionStart(); }
// A new card made by key, its name being typed in the editor's title.
void naming_new_card(ReachWindow& w) {
  w.writing("\u7532");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
  w.settle();
}
// The folder 卷一 being renamed in its tree row.
void renaming_folder(ReachWindow& w) {
  w.writing("\u7532");
  w.app.start_rename(w.id("\u5377\u4e00"), false);
  w.settle();
}
void home_with_card(ReachWindow& w) {
  w.writing("\u7532");
  w.app.shell().navigate(Screen::home);
  w.settle();
}
// The new-project dialog over the projects page, the keyboard in its title.
void naming_new_project(ReachWindow& w) {
  w.app.shell().navigate(Screen::projects);
  w.app.library().open_new_project();
  w.settle();
  w.app.inputs.new_project_title_input->editor_widget()->setFocus(Qt::MouseFocusReason);
  w.settle();
}
// The wall of the whole project, the folder 卷一 selected on it.
void folder_picked_on_wall(ReachWindow& w) {
  w.writing("\u7532");
  w.app.studio().set_mode(StudioMode::wall);
  w.app.cards.selected_id = w.id("\u5377\u4e00");
  w.settle();
  w.find("studio")->setFocus(Qt::MouseFocusReason);
  w.settle();
}
void wall_shown(ReachWindow& w) {
  w.app.studio().set_mode(StudioMode::wall);
  w.settle();
}
bool keyboard_in(QWidget* widget) { return widget != nullptr && QApplication::focusWidget() == widget; }
bool keyboard_in_editor(ReachWindow& w) { return keyboard_in(w.app.inputs.editor->editor_widget()); }
std::string editing_title(ReachWindow& w) {
  const auto* card = w.app.editor.editing_id ? w.app.session().card(*w.app.editor.editing_id) : nullptr;
  return card != nullptr ? card->title : std::string();
}
void analysis_open(ReachWindow& w) {
  w.writing("\u7532");
  w.app.analysis().toggle();
  w.settle();
}

const std::vector<Row>& rows() {
  static const std::vector<Row> all = {
      // The statistics panel.
      {"open the statistics panel", card_in_editor, {.click = "aid-analysis"},
       [](ReachWindow& w) { return w.shown("analysis-panel") && w.shown("an-tab-0"); }},
      {"toggle the statistics panel by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_Slash)},
       [](ReachWindow& w) { return w.shown("analysis-panel"); }},
      {"close the statistics panel", analysis_open, {.click = "an-close"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
      {"show the metadiscourse tab", analysis_open, {.click = "an-tab-4"},
       [](ReachWindow& w) { return w.shown("an-help-\u5143\u8bdd\u8bed"); }},
      {"close the floating statistics panel", analysis_open, {.click = "ana-scrim"},
       [](ReachWindow& w) { return !w.shown("analysis-panel"); }},
      // The sidebar's tools.
      {"import files from the sidebar", card_in_editor, {.click = "sidebar-files-import"},
       [](ReachWindow& w) { return w.import_asked; }},
      {"read the project again from the sidebar", card_in_editor, {.click = "sidebar-refresh"},
       [](ReachWindow& w) { return w.app.toast.text == std::string(i18n::tr("toast.tree_refreshed")); }},
      // The editor's status line.
      {"open the outline from the status line", sections_in_editor, {.click = "outline-slot"},
       [](ReachWindow& w) { return w.shown("outline-box"); }},
      // Where the keyboard lands after an operation: where the next keystroke belongs.
      {"name a new card and write on", naming_new_card, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return !w.app.cards.renaming && keyboard_in_editor(w); }},
      {"rename a folder and stay on its row", renaming_folder, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) {
         return !w.app.cards.renaming && keyboard_in(w.find("file-tree")) &&
                w.app.cards.tree_cursor_id == w.id("\u5377\u4e00");
       }},
      {"continue writing from the home page", home_with_card, {.click = "hero"},
       [](ReachWindow& w) { return w.app.shell().state().screen == Screen::studio && keyboard_in_editor(w); }},
      {"open the find panel by key", wall_shown,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F)},
       [](ReachWindow& w) { return w.shown("find-box") && keyboard_in(w.app.inputs.find_input->editor_widget()); }},
      {"create a project by Enter in its title", naming_new_project, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return !w.app.library().state().new_project_open; }},
      {"leave the text by key", typing_in_card, {.chord = QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab)},
       [](ReachWindow& w) { return QApplication::focusWidget() != nullptr && !keyboard_in_editor(w); }},
      {"make a card in the folder picked on the wall", folder_picked_on_wall,
       {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_N)},
       [](ReachWindow& w) {
         const auto* made = w.app.editor.editing_id ? w.app.session().card(*w.app.editor.editing_id) : nullptr;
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
         return !w.shown("text-search") && QApplication::focusWidget() == w.app.inputs.editor->editor_widget();
       }},
      // The keyboard shortcuts.
      {"show the keyboard shortcuts by key", card_in_editor,
       {.chord = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Slash)},
       [](ReachWindow& w) { return w.shown("keymap-panel"); }},
      {"show the keyboard shortcuts from the toolbar", card_in_editor, {.click = "keymap-open"},
       [](ReachWindow& w) { return w.shown("keymap-panel"); }},
      {"close the keyboard shortcuts", shortcuts_open, {.click = "keymap-close"},
       [](ReachWindow& w) { return !w.shown("keymap-panel"); }},
      // The jump list: its search field takes the keyboard, the arrows move, Enter opens.
      {"open the jump list by key", card_in_editor, {.chord = QKeyCombination(Qt::ControlModifier, Qt::Key_T)},
       [](ReachWindow& w) {
         return w.shown("jump-box") && QApplication::focusWidget() == w.app.inputs.cmdk_input->editor_widget();
       }},
      {"narrow the jump list by typing", jump_open, {.type = QString::fromUtf8("\u4e01")},
       [](ReachWindow& w) {
         return w.app.studio().state().cmdk_query == "\u4e01" && w.shown("jump-row-0") && !w.shown("jump-row-1") &&
                w.find<QLabel>("jump-row-0")->text() == QString::fromUtf8("\u4e01");
       }},
      {"move down the jump list", jump_on_prose, {.chord = QKeyCombination(Qt::Key_Down)},
       [](ReachWindow& w) { return w.app.studio().state().cmdk_cursor == 1; }},
      {"open the card the jump list found", jump_narrowed, {.chord = QKeyCombination(Qt::Key_Return)},
       [](ReachWindow& w) { return editing_title(w) == "\u4e01" && !w.shown("jump-box"); }},
  };
  return all;
}

struct Reach : ::testing::TestWithParam<std::size_t> {};

TEST_P(Reach, TheAuthorStartsItFromTheWindowAndSeesItRun) {
  const Row& row = rows()[GetParam()];
  ReachWindow w;
  w.SetUp();
  row.stage(w);
  ASSERT_FALSE(row.ran(w)) << row.operation << ": shows as run before it was started";
  if (row.start.click) {
    QWidget* element = w.find(*row.start.click);
    ASSERT_NE(element, nullptr) << row.operation;
    ASSERT_TRUE(element->isVisible()) << row.operation;
    QTest::mouseClick(element, Qt::LeftButton, Qt::NoModifier, element->rect().center());
  } else {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &w.window;
    if (row.start.type) {
      tsm_desktop_test::type_text(target, *row.start.type);
    } else {
      QTest::keyClick(target, row.start.chord->key(), row.start.chord->keyboardModifiers());
    }
  }
  w.settle();
  EXPECT_TRUE(row.ran(w)) << row.operation;
  w.TearDown();
}

// Controls whose feature is not built are hidden, never drawn dead.
TEST(NotBuilt, ItsControlsStayHidden) {
  ReachWindow w;
  w.SetUp();
  card_in_editor(w);
  for (const char* id : {"share-btn", "seg2", "nav-corpus", "nav-settings"}) {
    QWidget* element = w.find(id);
    ASSERT_NE(element, nullptr) << id;
    EXPECT_FALSE(element->isVisible()) << id;
  }
  const std::string export_id = "act-" + std::string(i18n::tr("toolbar.export"));
  EXPECT_FALSE(w.shown(export_id.c_str()));
  w.TearDown();
}

// Tab and Shift+Tab go round inside an open modal dialog and never reach the window behind it.
TEST(KeyboardFocus, TabStaysInsideAnOpenModal) {
  const struct {
    const char* modal;
    const char* first_stop;
    std::function<void(ReachWindow&)> open;
  } cases[] = {
      {"keymap-panel", "keymap-close", shortcuts_open},
      {"np-layer", "new_project_title_input", naming_new_project},
  };
  for (const auto& c : cases) {
    ReachWindow w;
    w.SetUp();
    c.open(w);
    QWidget* modal = w.find(c.modal);
    ASSERT_NE(modal, nullptr) << c.modal;
    QWidget* stop = w.find(c.first_stop);
    ASSERT_NE(stop, nullptr) << c.first_stop;
    stop->setFocus(Qt::TabFocusReason);
    w.settle();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        w.settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused != nullptr && modal->isAncestorOf(focused))
            << c.modal << ": the keyboard left for " << (focused ? focused->objectName().toStdString() : "nothing");
      }
    }
    w.TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(Window, Reach, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = rows()[info.param].operation;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tsm_studio_test
