/*
 * Drives the text inputs of a whole app window, and a few bare `TextInput` boxes, with the events
 * a user would cause: key presses, pastes and input method commits. Most tests build an `App` on a
 * bare window, set the state they need through `state_of`, send the events to an input's inner
 * `editor_widget()`, and then read what the owning part of the app stored. Text set by code must
 * stay silent, while typed text has to reach the queries, the dirty flag and the autosave. The
 * language is a global flag, so the tests that switch it to English also switch it back.
 */
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <set>

#include <gtest/gtest.h>

#include "common/card_text.h"

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/palette/palette.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;
using M = TextInput::Mode;
using tsm_desktop_test::type_text;

// Built from pointer and length, since a `string_view` need not end in a null character. The text
// is in the language in force at the time of the call.
QString tr_q(const char* key) {
  std::string_view t = i18n::tr(key);
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

TEST(TextInputs, TheWindowHasItsTwentyNineInputs) {
  QtEnv env;
  AppOnWindow w;
  struct Want {
    const char* name;
    // Null means the input is built with no placeholder, and an empty one is expected.
    const char* placeholder;
    M mode;
    bool secret = false;
  };
  // The order matters: row i is compared with entry i of `inputs()`.
  const Want want[] = {
      {"editor", "editor.placeholder", M::code_editor},
      {"tree_search_input", "tree.search_placeholder", M::single_line},
      {"rename_input", "tree.rename_placeholder", M::single_line},
      {"find_input", "find.placeholder", M::single_line},
      {"ref_switch_input", "ref.switch_placeholder", M::single_line},
      {"moment_note_input", "timeline.note_placeholder", M::single_line},
      {"new_project_title_input", "np.title_placeholder", M::single_line},
      {"projects_search_input", "projects.search_placeholder", M::single_line},
      {"psettings_title_input", "psettings.title_placeholder", M::single_line},
      {"psettings_author_input", "psettings.author_placeholder", M::single_line},
      {"style_name_input", nullptr, M::single_line},
      {"style_key_input", nullptr, M::single_line},
      {"style_rules_input", nullptr, M::multi_line},
      {"edit_style_name_input", nullptr, M::single_line},
      {"edit_style_rules_input", nullptr, M::multi_line},
      {"pref_name_input", nullptr, M::single_line},
      {"pref_content_input", nullptr, M::multi_line},
      {"ai_style_input", nullptr, M::single_line},
      {"typeset_hint_input", "ai.typeset_hint_placeholder", M::auto_grow},
      {"chat_search_input", "chat.search_placeholder", M::single_line},
      {"chat_input", "chat.placeholder", M::auto_grow},
      {"backup_passphrase_input", "guide.passphrase_placeholder", M::single_line, true},
      {"backup_passphrase_again_input", "guide.passphrase_again_placeholder", M::single_line, true},
      {"restore_passphrase_input", "restore.passphrase_placeholder", M::single_line, true},
      {"join_link_input", "join.link_placeholder", M::single_line},
      {"invite_link_field", nullptr, M::single_line},
      {"join_title_input", "join.title_placeholder", M::single_line},
      {"palette_input", "pal.placeholder", M::single_line},
      {"cmdk_input", "cmdk.placeholder", M::single_line},
  };
  std::vector<TextInput*> inputs = w.app->inputs();
  // Stops the test when the counts differ, because the loop below uses one index for both lists.
  ASSERT_EQ(inputs.size(), std::size(want));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Want& x = want[i];
    auto* found = w.window->findChild<TextInput*>(x.name);
    ASSERT_NE(found, nullptr) << x.name;
    // Looking the input up by object name and comparing pointers checks the name and the position
    // in one go.
    EXPECT_EQ(found, inputs[i]) << x.name;
    EXPECT_EQ(found->mode(), x.mode) << x.name;
    EXPECT_EQ(found->placeholder(), x.placeholder ? tr_q(x.placeholder) : QString()) << x.name;
    if (x.placeholder != nullptr) {
      // The check above would also pass if `tr` handed a key with no text back unchanged, since
      // both sides would then show the key. This one catches that.
      EXPECT_NE(found->placeholder(), QString(x.placeholder)) << "no text for " << x.name;
    }
    // What is typed into a passphrase field shows as dots.
    if (auto* line = qobject_cast<QLineEdit*>(found->editor_widget())) {
      EXPECT_EQ(line->echoMode(), x.secret ? QLineEdit::Password : QLineEdit::Normal) << x.name;
    } else {
      // Only a `QLineEdit` has an echo mode to hide text with, so a secret input must not be a
      // multi-line one.
      EXPECT_FALSE(x.secret) << x.name;
    }
  }
  EXPECT_EQ(w.app->chat().chat_input()->min_rows(), 1);
  EXPECT_EQ(w.app->chat().chat_input()->max_rows(), 8);
  EXPECT_EQ(w.app->ai().typeset_hint_input()->min_rows(), 3);
  EXPECT_EQ(w.app->ai().typeset_hint_input()->max_rows(), 6);
}

// The pickers use the toolkit's own file dialog: its labels follow the window's language too.
TEST(TextInputs, TheToolkitsFileDialogSpeaksTheWindowsLanguage) {
  QtEnv env;
  AppOnWindow w;
  // Builds a new dialog for each look, so its labels are made under the language in force at that
  // moment.
  const auto look_in = [] {
    QFileDialog dialog;
    // The label is found by the object name Qt gives it inside its own widget dialog, so the
    // platform's native dialog must be off.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    auto* label = dialog.findChild<QLabel*>("lookInLabel");
    return label != nullptr ? label->text() : QString("(no label)");
  };
  const QString chinese = look_in();
  EXPECT_TRUE(chinese.contains(QChar(0x67e5))) << chinese.toStdString();  // 查看
  i18n::EN = true;
  w.app->relabel_for_language();
  EXPECT_EQ(look_in(), QString("Look in:"));
  // Puts the global flag back for later tests and checks that the switch works in both directions.
  i18n::EN = false;
  w.app->relabel_for_language();
  EXPECT_EQ(look_in(), chinese);
}

TEST(TextInputs, ALanguageSwitchRelabelsThePlaceholdersThatFollowIt) {
  QtEnv env;
  AppOnWindow w;
  std::vector<QString> before;
  // Kept in the order of `inputs()`, so `before[i]` and `inputs[i]` below are the same input.
  for (TextInput* in : w.app->inputs()) before.push_back(in->placeholder());
  i18n::EN = true;
  w.app->relabel_for_language();
  // The flag goes back before the first check, so no failure can leave later tests in English. The
  // placeholders stay English, as nothing relabels them again.
  i18n::EN = false;
  EXPECT_EQ(w.window->windowTitle(), QString("Tessomar"));
  // Inputs outside this set must keep their text through the switch. That covers those without a
  // placeholder, but also `find_input`, `ref_switch_input`, `typeset_hint_input` and
  // `chat_search_input`, which have one.
  const std::set<std::string> relabelled = {"editor",         "tree_search_input",       "palette_input",
                                            "cmdk_input",     "new_project_title_input", "chat_input",
                                            "projects_search_input", "rename_input",     "psettings_title_input",
                                            "psettings_author_input", "moment_note_input", "join_link_input",
                                            "join_title_input", "backup_passphrase_input", "backup_passphrase_again_input",
                                            "restore_passphrase_input"};
  std::vector<TextInput*> inputs = w.app->inputs();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string name = inputs[i]->objectName().toStdString();
    if (relabelled.contains(name)) {
      EXPECT_NE(inputs[i]->placeholder(), before[i]) << name;
    } else {
      EXPECT_EQ(inputs[i]->placeholder(), before[i]) << name;
    }
  }
}

TEST(TextInputs, EditorChangesMarkDirtyAndScheduleSavesByTheSaveState) {
  QtEnv env;
  struct Case {
    const char* label;
    bool card_open;
    std::string body;
    std::string typed;
    SaveState before;
    bool dirty;
    SaveState after;
    bool saves;
  };
  // The text typed goes to the end of "abc". With "d" the editor differs from the card and turns
  // dirty; with a trailing blank or line break it still counts as equal. A conflict or a deletion
  // on disk keeps its state and holds the autosave back, so that the edit does not overwrite the
  // disk unasked, while a failed save keeps its state but is scheduled again.
  const Case cases[] = {
      {"plain edit", true, "abc", "d", SaveState::clean, true, SaveState::unsaved, true},
      {"conflict with the disk", true, "abc", "d", SaveState::changed_on_disk, true,
       SaveState::changed_on_disk, false},
      {"deleted on disk", true, "abc", "d", SaveState::deleted_on_disk, true, SaveState::deleted_on_disk, false},
      {"after a failed save", true, "abc", "d", SaveState::failed, true, SaveState::failed, true},
      {"trailing blank only", true, "abc", " ", SaveState::clean, false, SaveState::clean, false},
      {"trailing line break only", true, "abc", "\n", SaveState::clean, false, SaveState::clean, false},
      {"no card open", false, "abc", "d", SaveState::clean, false, SaveState::clean, false},
  };
  for (const Case& c : cases) {
    // A new window for each case, so the autosave generation starts from zero and a value above it
    // can only come from this case.
    AppOnWindow w;
    App& a = *w.app;
    auto card = [](std::string id, std::string body) {
      Card made;
      made.id = std::move(id);
      made.body = std::move(body);
      return made;
    };
    // The open card comes second, behind one with another body. Comparing with the first card
    // would turn the trailing blank cases dirty, so they also prove that the card is found by its
    // id.
    tsm_desktop_test::state_of(a.session()).list = {card("other", "zzz"), card("c1", c.body)};
    if (c.card_open) tsm_desktop_test::state_of(a.save()).editing_id = "c1";
    tsm_desktop_test::state_of(a.save()).save_state = c.before;
    a.editor()->set_text("abc");
    EXPECT_FALSE(a.save().state().dirty) << c.label;  // setting the text is not an edit
    auto* plain = static_cast<QPlainTextEdit*>(a.editor()->editor_widget());
    plain->moveCursor(QTextCursor::End);
    // A line break is sent as the Return key, the way a user makes one, and not as a typed
    // character.
    if (c.typed == "\n") {
      QTest::keyClick(plain, Qt::Key_Return);
    } else {
      QTest::keyClicks(plain, QString::fromStdString(c.typed));
    }
    EXPECT_EQ(a.save().state().dirty, c.dirty) << c.label;
    EXPECT_EQ(a.save().state().save_state, c.after) << c.label;
    EXPECT_EQ(a.save().state().autosave_generation > 0, c.saves) << c.label;
  }
}

TEST(TextInputs, TextOperationsKeepCharactersAndRaiseChangesAsDocumented) {
  QtEnv env;
  AppOnWindow w;
  TextInput& ed = *w.app->editor();
  // The spy counts from here on, so the totals below cover only this test's own operations.
  QSignalSpy changes(&ed, &TextInput::changed);

  // The exact stored characters come back, no-break spaces and line breaks included.
  const std::string odd = "a\u00A0b\nc\u3000d";
  ed.set_text(odd);
  // Qt's `toPlainText()` turns no-break spaces into plain ones, so an editor read that way would
  // fail here and change the author's text on the next save.
  EXPECT_EQ(ed.text(), odd);
  EXPECT_EQ(changes.count(), 0);

  // Replacing the whole text is one edit: one change, and one undo brings the old text back.
  ed.replace_all_as_one_edit("x😀y");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(ed.text(), "x😀y");
  // A single undo must be enough; had the replacement been a deletion and then an insertion as two
  // steps, this would leave an empty text.
  static_cast<QPlainTextEdit*>(ed.editor_widget())->undo();
  EXPECT_EQ(ed.text(), odd);

  // Caret positions count characters; the emoji takes two UTF-16 units underneath.
  ed.set_text("😀ab");
  // Two characters in means after the emoji and the "a": 2 + 1 = 3 UTF-16 units, the position Qt
  // reports below.
  ed.move_caret_to_char(2);
  EXPECT_EQ(ed.caret_char(), 2u);
  EXPECT_EQ(static_cast<QPlainTextEdit*>(ed.editor_widget())->textCursor().position(), 3);

  // A single-line input wraps another Qt widget than the editor does, so keeping characters and
  // staying silent on `set_text` are checked for it separately.
  TextInput& line = *w.app->studio().find_input();
  QSignalSpy line_changes(&line, &TextInput::changed);
  line.set_text("q\u00A0r");
  EXPECT_EQ(line.text(), "q\u00A0r");
  EXPECT_EQ(line_changes.count(), 0);
}

TEST(TextInputs, QueriesAreStoredAsTypedAndResetTheirCursors) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  // Set away from zero first, so that a zero after typing proves a reset and not just an untouched
  // start value.
  tsm_desktop_test::state_of(a.palette()).palette_cursor = 5;
  tsm_desktop_test::state_of(a.studio()).find_cursor = 4;
  tsm_desktop_test::state_of(a.library()).projects_page = 3;
  // The blanks around the word must survive in the stored query: nothing trims it on the way in.
  type_text(a.palette().palette_input()->editor_widget(), QString::fromUtf8(" 春 "));
  EXPECT_EQ(a.palette().state().palette_query, " 春 ");
  EXPECT_EQ(a.palette().state().palette_cursor, 0u);
  // Typing in the palette restarts its search of the other projects.
  EXPECT_EQ(a.search().state().states[static_cast<std::size_t>(SearchSlot::palette)], SearchState::searching);
  QTest::keyClicks(a.studio().find_input()->editor_widget(), "x");
  EXPECT_EQ(a.studio().state().find_query, "x");
  EXPECT_EQ(a.studio().state().find_cursor, 0u);
  // One key typed, one new generation: each change of the query starts one search in this slot.
  EXPECT_EQ(a.search().state().generations[static_cast<std::size_t>(SearchSlot::find)], 1u);
  type_text(a.library().projects_search_input()->editor_widget(), QString::fromUtf8("书"));
  EXPECT_EQ(a.library().state().projects_query, "书");
  EXPECT_EQ(a.library().state().projects_page, 0u);
  QTest::keyClicks(a.cards().tree_search_input()->editor_widget(), "t");
  EXPECT_EQ(tsm_desktop_test::state_of(a.cards()).tree_query, "t");
}

TEST(TextInputs, EnterIsReportedWithItsModifier) {
  QtEnv env;
  AppOnWindow w;
  QSignalSpy enters(w.app->chat().chat_input(), &TextInput::enter_pressed);
  QWidget* field = w.app->chat().chat_input()->editor_widget();
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  // The loop of signals is indexed next, so a wrong count has to end the test here.
  ASSERT_EQ(enters.count(), 2);
  // The signal's first argument says whether Shift was held; both presses are reported, and the
  // receiver decides what each one does.
  EXPECT_FALSE(enters.at(0).at(0).toBool());
  EXPECT_TRUE(enters.at(1).at(0).toBool());
}

// A growing box shows at least its fewest rows (a box of no height cannot be clicked into), grows a
// row with each line up to its most, and scrolls past them.
TEST(TextInputs, AGrowingBoxShowsItsLinesBetweenItsFewestAndMostRows) {
  QtEnv env;
  QWidget window;
  window.resize(400, 600);
  auto* box = new TextInput(M::auto_grow, &window, 1, 3);
  // Only the width is chosen here; the height stays the one the box gave itself. The width leaves
  // room for these short lines, so each one takes a single row.
  box->setGeometry(0, 0, 400, box->height());
  window.show();
  // Measured from the box's own font, so the test does not depend on which font the machine has.
  const int line = box->editor_widget()->fontMetrics().lineSpacing();
  const int one = box->height();
  EXPECT_GE(one, line);
  box->set_text("a\nb");
  const int two = box->height();
  // Comparing differences cancels out whatever the frame and margins add to the height.
  EXPECT_EQ(two - one, line);
  box->set_text("a\nb\nc\nd\ne\nf");
  // Six lines in a box of at most three rows: it stands two rows above its one-row height and
  // stops there.
  EXPECT_EQ(box->height() - one, 2 * line);
  box->clear();
  EXPECT_EQ(box->height(), one);
}

// A line held to a bound: what the author types, pastes or commits from an input method is taken
// whole or left out whole, and only the lines it would make are measured.
TEST(TextInputs, AnInsertionThatWouldMakeALineTooLongIsLeftOutAndTold) {
  QtEnv env;
  QWidget window;
  auto* input = new TextInput(M::code_editor, &window);
  int refusals = 0;
  // The bound counts UTF-8 bytes, not characters. The callback is how the owner learns of an
  // insertion that was left out.
  input->set_line_bound(8, [&] { ++refusals; });
  enum class How { type, paste, commit, key };
  struct Case {
    const char* text;
    int from, to;  // the selection, in UTF-16 units
    How how;
    const char* inserted;  // for How::key, the key's name
    const char* after;     // nullptr: refused, the text unchanged
  };
  const Case cases[] = {
      {"1234567", 7, 7, How::type, "8", "12345678"},
      {"12345678", 8, 8, How::type, "9", nullptr},
      {"12345678", 2, 4, How::type, "x", "12x5678"},
      {"ab\n12345678", 1, 1, How::type, "c", "acb\n12345678"},
      {"1234567", 7, 7, How::paste, "\u96e8", nullptr},
      {"12345678", 4, 4, How::paste, "ab\ncd", "1234ab\ncd5678"},
      {"12345678", 4, 4, How::paste, "abcde\n", nullptr},
      {"123456", 6, 6, How::commit, "\u96e8", nullptr},
      {"12345", 5, 5, How::commit, "\u96e8", "12345\u96e8"},
      {"12345678", 8, 8, How::key, "Backspace", "1234567"},
      {"12345678", 4, 4, How::key, "Return", "1234\n5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.inserted);
    input->set_text(c.text);
    QTextCursor cursor = input->plain_editor()->textCursor();
    // Sets the anchor, then drags the caret to `to`; equal values leave a plain caret with no
    // selection.
    cursor.setPosition(c.from);
    cursor.setPosition(c.to, QTextCursor::KeepAnchor);
    input->plain_editor()->setTextCursor(cursor);
    // `refusals` keeps counting across the cases, so each one looks at the difference.
    const int before = refusals;
    const QString inserted = QString::fromUtf8(c.inserted);
    if (c.how == How::type) {
      QTest::keyClicks(input->plain_editor(), inserted);
    } else if (c.how == How::paste) {
      QApplication::clipboard()->setText(inserted);
      input->plain_editor()->paste();
    } else if (c.how == How::commit) {
      // An input method delivers finished text in this event and not as key presses, so it needs
      // its own way through the bound.
      QInputMethodEvent event;
      event.setCommitString(inserted);
      QApplication::sendEvent(input->plain_editor(), &event);
    } else {
      QTest::keyClick(input->plain_editor(), inserted == "Backspace" ? Qt::Key_Backspace : Qt::Key_Return);
    }
    // A refused insertion must leave the old text whole, with nothing cut to fit.
    EXPECT_EQ(input->text(), c.after ? c.after : c.text);
    // Exactly one call for a refusal, however much text was left out, and none for an accepted
    // edit.
    EXPECT_EQ(refusals - before, c.after ? 0 : 1);
  }
}

// The card editor holds its lines to a card's line bound and says why a keystroke past it is lost.
TEST(TextInputs, TheEditorTellsWhyAKeystrokePastTheLineBoundIsLost) {
  QtEnv env;
  AppOnWindow w;
  TextInput& ed = *w.app->editor();
  // Chinese characters, which a line may wrap between, up to the bound's last byte.
  std::string line;
  // Each character takes three bytes, and the `resize` below fills what is left with "a". A bound
  // of 1000, say, would give 333 characters, 999 bytes, and one "a".
  for (std::size_t i = 0; i < tessomar_common::card_text::kLineBytes / 3; ++i) line += "\u96e8";
  line.resize(tessomar_common::card_text::kLineBytes, 'a');
  ed.set_text(line);
  // The caret goes behind the wide characters and one filler. The exact place matters little: the
  // line is full, so one more byte anywhere in it is too much.
  ed.move_caret_to_char(tessomar_common::card_text::kLineBytes / 3 + 1);
  QTest::keyClick(ed.editor_widget(), 'b');
  EXPECT_EQ(ed.text(), line);
  // The text alone would look like a dead key, so the refusal must also reach the user, as an
  // error toast in the current language.
  EXPECT_EQ(w.app->toast().text, std::string(i18n::tr("editor.line_too_long")));
  EXPECT_TRUE(w.app->toast().is_error);
}

}  // namespace
}  // namespace tessomar_desktop
