// The card editor in the window: Markdown colouring that follows typing, composing text of an
// input method, focus mode, the right-click menu, and quotations inserted at the caret.

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "desktop/editor/markdown_highlighter.h"
#include "desktop/i18n/i18n.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/views/card_editor.h"

namespace tsm_studio_test {
namespace {

using tessomar_desktop::editor::MarkdownScopes;

struct CardEditorTest : StudioTest {
  int saves_scheduled = 0;
  QPlainTextEdit* plain = nullptr;

  void SetUp() override {
    app.autosave_timer = [this](int, std::function<void()>) { ++saves_scheduled; };
    open_and_wait(make_book("书").string());
    ASSERT_TRUE(app.select(id("甲")));
    app.set_mode(StudioMode::body);
    pass();
    plain = app.inputs.editor->plain_editor();
    ASSERT_NE(plain, nullptr);
  }

  std::string toast() const { return app.toast.text.value_or(""); }
};

TEST_F(CardEditorTest, ColouringFollowsTypingAndMatchesAFreshParse) {
  plain->setFocus();
  QTextCursor end = plain->textCursor();
  end.movePosition(QTextCursor::End);
  plain->setTextCursor(end);
  // Typed piece by piece, each piece one edit as the keyboard makes it.
  for (const char* piece : {"\n", "# Title", "\n\n", "Some *soft*", " and `code`", "\n- item\n", "```", "\nfenced\n"}) {
    plain->textCursor().insertText(QString::fromUtf8(piece));
  }
  auto* colours = app.inputs.editor->highlighter();
  ASSERT_NE(colours, nullptr);
  // The copy the tree reads is the editor's text, unit for unit.
  const QString doc = plain->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  ASSERT_EQ(std::u16string(colours->text()), std::u16string(reinterpret_cast<const char16_t*>(doc.utf16()), doc.size()));
  MarkdownScopes fresh;
  const std::u16string copy(colours->text());
  fresh.reset(copy);
  const auto all = static_cast<std::uint32_t>(copy.size());
  EXPECT_EQ(colours->scopes(0, all), fresh.scopes(0, all));
  // The heading line carries the theme's title colour; the line opened by the fence is code.
  const auto colour_at = [&](const QString& line_text) {
    for (QTextBlock b = plain->document()->firstBlock(); b.isValid(); b = b.next()) {
      if (b.text() != line_text) continue;
      for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
        if (r.start <= 2 && r.start + r.length > 2) return r.format.foreground().color();
      }
      return QColor();
    }
    return QColor();
  };
  const QColor title = colour_at("# Title");
  EXPECT_TRUE(title.isValid());
  EXPECT_NE(title, colour_at("fenced"));
  EXPECT_TRUE(colour_at("fenced").isValid());
}

TEST_F(CardEditorTest, ComposingTextIsNeverSavedAndTheCommitLandsOnce) {
  int changes = 0;
  QObject::connect(app.inputs.editor, &TextInput::changed, [&] { ++changes; });
  plain->setFocus();
  for (const char* preedit : {"n", "ni", "nih", "niha", "nihao"}) {
    QInputMethodEvent composing(QString::fromUtf8(preedit), {});
    QApplication::sendEvent(plain, &composing);
    EXPECT_TRUE(app.inputs.editor->composing());
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(saves_scheduled, 0);
  EXPECT_FALSE(app.editor.dirty);
  EXPECT_EQ(app.inputs.editor->text(), "甲的正文\n");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("你好"));
  QApplication::sendEvent(plain, &commit);
  EXPECT_FALSE(app.inputs.editor->composing());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(saves_scheduled, 1);
  EXPECT_EQ(app.inputs.editor->text(), "你好甲的正文\n");
  EXPECT_EQ(std::u16string(app.inputs.editor->highlighter()->text()), u"你好甲的正文\n");
}

TEST_F(CardEditorTest, FocusModeClosesWhatCompetesAndLeavingReturnsToTheEditor) {
  app.analysis.open = true;
  app.ai.panel_open = true;
  app.preview.body_preview_open = true;
  app.studio.overlay = StudioOverlay::history;
  app.enter_focus();
  pass();
  EXPECT_TRUE(app.studio.focus_mode);
  EXPECT_FALSE(app.analysis.open);
  EXPECT_FALSE(app.ai.panel_open);
  EXPECT_FALSE(app.preview.body_preview_open);
  EXPECT_EQ(app.studio.overlay, StudioOverlay::none);
  EXPECT_EQ(app.inputs.editor->caret_char(), 5u);
  EXPECT_FALSE(find("body-header")->isVisible());
  EXPECT_FALSE(find("body-status")->isVisible());
  EXPECT_TRUE(find("focus-masks")->isVisible());
  EXPECT_EQ(app.inputs.editor->scroll_margin(), 9999);

  app.toggle_focus();
  pass();
  EXPECT_FALSE(app.studio.focus_mode);
  EXPECT_EQ(app.studio.mode, StudioMode::body);
  EXPECT_TRUE(find("body-header")->isVisible());
  EXPECT_FALSE(app.analysis.open);  // not brought back
  EXPECT_EQ(app.inputs.editor->scroll_margin(), 0);
  EXPECT_EQ(app.inputs.editor->text(), "甲的正文\n");

  // Without a file card in the editor the same request is refused and changes nothing.
  app.set_mode(StudioMode::wall);
  app.toast.text.reset();
  app.enter_focus();
  EXPECT_FALSE(app.studio.focus_mode);
  EXPECT_EQ(toast(), i18n::tr("toast.focus_need_card"));
}

TEST_F(CardEditorTest, TheContextMenuFollowsTheSelectionAndTheClipboard) {
  struct Case {
    bool select;
    bool clipboard;
    std::vector<bool> enabled;
  };
  const Case cases[] = {
      {false, false, {true, true, false, false, false, true}},
      {true, true, {true, true, true, true, true, true}},
      {false, true, {true, true, false, false, true, true}},
  };
  for (const Case& c : cases) {
    QApplication::clipboard()->clear();
    if (c.clipboard) QApplication::clipboard()->setText("x");
    QTextCursor cursor(plain->document());
    if (c.select) cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2);
    plain->setTextCursor(cursor);
    QMenu menu;
    tessomar_desktop::fill_editor_menu(menu, *plain);
    std::vector<QString> labels;
    std::vector<bool> enabled;
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) {
        labels.push_back("|");
        continue;
      }
      labels.push_back(action->text());
      enabled.push_back(action->isEnabled());
    }
    EXPECT_EQ(labels, (std::vector<QString>{"撤销", "重做", "|", "剪切", "复制", "粘贴", "|", "全选"}));
    EXPECT_EQ(enabled, c.enabled);
  }
  // Choosing an item runs it on the editor.
  QMenu menu;
  tessomar_desktop::fill_editor_menu(menu, *plain);
  menu.actions().back()->trigger();
  EXPECT_EQ(plain->textCursor().selectedText(), QString::fromUtf8("甲的正文\u2029"));
}

TEST_F(CardEditorTest, AQuotationLandsAtTheCaretAsOneUndoStep) {
  app.inputs.editor->move_caret_to_char(2);
  app.insert_from(id("乙"));
  EXPECT_EQ(app.inputs.editor->text(), "甲的\n\n> 引自《乙》\n乙的正文\n正文\n");
  EXPECT_EQ(toast(), i18n::tr("toast.inserted_at_cursor"));
  EXPECT_TRUE(app.editor.dirty);
  EXPECT_EQ(app.editor.save_state, SaveState::unsaved);
  EXPECT_EQ(saves_scheduled, 1);
  plain->undo();
  EXPECT_EQ(app.inputs.editor->text(), "甲的正文\n");

  // A conflict with the disk keeps its state; Ctrl+B with nothing selected leaves four stars.
  app.editor.save_state = SaveState::changed_on_disk;
  app.inputs.editor->move_caret_to_char(0);
  plain->setFocus();
  QTest::keyClick(plain, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(app.inputs.editor->text(), "****甲的正文\n");
  EXPECT_EQ(app.editor.save_state, SaveState::changed_on_disk);
  // With a selection the selection is wrapped.
  QTextCursor pick(plain->document());
  pick.setPosition(4);
  pick.setPosition(6, QTextCursor::KeepAnchor);
  plain->setTextCursor(pick);
  QTest::keyClick(plain, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(app.inputs.editor->text(), "******甲的**正文\n");

  // Outside the editor nothing is inserted, and the overlay still closes.
  app.studio.overlay = StudioOverlay::insert_palette;
  app.set_mode(StudioMode::wall);
  app.insert_from(id("乙"));
  EXPECT_EQ(app.studio.overlay, StudioOverlay::none);
  EXPECT_EQ(toast(), i18n::tr("toast.insert_need_card"));
}

TEST_F(CardEditorTest, TheInsertPaletteListsTheOtherCardsAndQuotesTheOneClicked) {
  app.open_studio_overlay(StudioOverlay::insert_palette);
  app.inputs.palette_input->replace_all_as_one_edit("丙");
  pass();
  auto* row = find<QLabel>("pal-row-0");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isVisible());
  EXPECT_TRUE(row->text().startsWith(QString::fromUtf8("丙")));
  EXPECT_FALSE(find("pal-row-1")->isVisible());
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(app.studio.overlay, StudioOverlay::none);
  EXPECT_NE(app.inputs.editor->text().find("> 引自《丙》\n丙的正文\n"), std::string::npos);
}

TEST_F(CardEditorTest, AQuotationFromAnotherProjectIsReadWithoutWritingThere) {
  const fs::path other = env.tmp / "别处";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(other, "别处"));
  tsm_test::write_file(other / "远方.md", "# 远方\n\n远方的第一句。\n");
  // Opened once for writing, so the card has its lasting id in the other project's tree.
  auto opened = tessomar_project::Project::open_impl(other, false);
  ASSERT_TRUE(opened);
  const std::string far = opened->list_cards().front().id;
  const auto before = tsm_test::read_file(other / ".tessomar" / "tree.yaml");
  app.insert_from_corpus(other.string(), far);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.inputs.editor->text() != "甲的正文\n"; }, 10000)) << toast() << " " << far;
  EXPECT_NE(app.inputs.editor->text().find("> 引自《远方》\n远方的第一句。\n"), std::string::npos);
  EXPECT_EQ(tsm_test::read_file(other / ".tessomar" / "tree.yaml"), before);

  // A result that arrives after another project was opened is dropped without a word.
  const std::string text = app.inputs.editor->text();
  app.insert_from_corpus(other.string(), far);
  app.session.open_generation += 1;
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();
  EXPECT_EQ(app.inputs.editor->text(), text);
}

}  // namespace
}  // namespace tsm_studio_test
