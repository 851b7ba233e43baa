// The card editor in the window: Markdown colouring that follows typing, composing text of an
// input method, focus mode, the right-click menu, quotations inserted at the caret, long lines
// wrapping beside the scroll bar, and a status line that fits any window.

#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QBackingStore>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "workspace/journal.h"
#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/export/exports.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/pool/work_pool.h"
#include "desktop/cards/cards.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/components/tooltip.h"
#include "desktop/editor/glyph_warm.h"
#include "desktop/editor/markdown_highlighter.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/main/main_window.h"
#include "desktop/timeline/overlays.h"
#include "desktop/views/card_editor.h"

namespace tsm_studio_test {
namespace {

using tessomar_desktop::TextInput;
using tessomar_desktop::editor::MarkdownScopes;

struct CardEditorTest : StudioTest {
  int saves_scheduled = 0;
  QPlainTextEdit* plain = nullptr;

  void SetUp() override {
    // The debounced save after a change (the 2 s bound on unsaved text and the journal's batch
    // wait on the same hook).
    app.save().autosave_timer = [this](int ms, std::function<void()>) { saves_scheduled += ms == 900 ? 1 : 0; };
    open_and_wait(make_book("书").string());
    ASSERT_TRUE(app.studio().select(id("甲")));
    app.frame().set_mode(StudioMode::body);
    pass();
    plain = app.editor()->plain_editor();
    ASSERT_NE(plain, nullptr);
  }

  std::string toast() const { return app.toast().text.value_or(""); }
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
  auto* colours = app.editor()->highlighter();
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

// The colours come from the kit installed, whichever theme the window asked for: a card coloured
// before the start-up install took the defaults' colours, and the install of the theme already
// asked for must still bring the theme's own.
TEST_F(CardEditorTest, TheColoursFollowEveryInstallOfTheKit) {
  plain->textCursor().insertText(QStringLiteral("\n# Title\n"));
  const auto title_colour = [&] {
    for (QTextBlock b = plain->document()->firstBlock(); b.isValid(); b = b.next()) {
      if (b.text() != QStringLiteral("# Title")) continue;
      for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
        if (r.start <= 2 && r.start + r.length > 2) return r.format.foreground().color();
      }
    }
    return QColor();
  };
  const auto kit_title = [] {
    for (const auto& [key, colour] : theme::current_kit().highlight.syntax) {
      if (key == "title") return QColor::fromRgbF(colour.r, colour.g, colour.b, colour.a);
    }
    return QColor();
  };
  auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(qapp, nullptr);
  const ThemeKind asked = app.shell().look().theme;
  for (ThemeKind installed : {ThemeKind::night, asked}) {
    theme::inject(installed, *qapp);
    pass();
    ASSERT_TRUE(kit_title().isValid());
    EXPECT_EQ(title_colour(), kit_title());
  }
  EXPECT_EQ(app.shell().look().theme, asked);
}

// A long card is parsed at a pause in typing and its answer laid on the lines it changed: every
// line then carries the formats a fresh colouring of the same text gives it.
TEST_F(CardEditorTest, ALongCardsColoursAfterThePauseMatchAFreshColouring) {
  std::string text;
  for (int i = 0; text.size() < 120 * 1024; ++i) text += "## 第" + std::to_string(i) + "节\n\n段落 *强调* 与 `代码`。\n\n- 一\n- 二\n\n";
  TextInput typed(TextInput::Mode::code_editor);
  typed.set_text(text);
  // All of it in at once, as a long text is once its first stretch was shown.
  typed.take_in_rest();
  QTextDocument* doc = typed.plain_editor()->document();
  // A fence opened mid-card turns what follows into code; a star opens emphasis; a heading mark
  // makes a heading; each in a different part of the card.
  for (const auto& [at, insert] : std::vector<std::pair<double, const char*>>{{0.5, "```\n"}, {0.2, "*"}, {0.8, "# "}}) {
    QTextCursor cursor(doc->findBlock(static_cast<int>(doc->characterCount() * at)));
    cursor.insertText(QString::fromUtf8(insert));
  }
  auto* colours = typed.highlighter();
  ASSERT_TRUE(colours->unsettled());
  colours->settle_in_background();
  QElapsedTimer waited;
  waited.start();
  while (colours->unsettled() && waited.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(colours->unsettled());

  TextInput fresh(TextInput::Mode::code_editor);
  fresh.set_text(typed.text());
  fresh.take_in_rest();
  QTextBlock b = doc->firstBlock();
  QTextBlock f = fresh.plain_editor()->document()->firstBlock();
  for (; b.isValid() && f.isValid(); b = b.next(), f = f.next()) {
    ASSERT_EQ(b.layout()->formats(), f.layout()->formats()) << "line " << b.blockNumber() << ": " << b.text().toStdString();
  }
  EXPECT_FALSE(b.isValid() || f.isValid());
}

// Drawing a card ahead marks the characters of the lines it drew, in that font only; lines below
// the height, with each line at least its slot tall, are not drawn.
TEST(GlyphWarmTest, DrawnLinesAreMarkedForTheirFont) {
  using tessomar_desktop::editor::GlyphWarm;
  using tessomar_desktop::editor::WarmedGlyphs;
  QFont font("Noto Serif CJK SC");
  font.setPixelSize(18);
  QFont larger = font;
  larger.setPixelSize(24);
  const QString text = QStringLiteral("春眠不觉晓\n处处闻啼鸟\n\n") + QString(200, QChar(0x82b1)) + QStringLiteral("\n夜来风雨声");
  const int line = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
  WarmedGlyphs warmed;
  GlyphWarm warm(text, font, 400, 5 * line, 0, warmed);
  while (!warm.step(std::chrono::milliseconds(5))) {
  }
  EXPECT_TRUE(warmed.covers(font, u"啼鸟晓春"));
  EXPECT_TRUE(warmed.covers(font, u"花"));
  EXPECT_FALSE(warmed.covers(font, u"夜"));
  EXPECT_FALSE(warmed.covers(larger, u"春"));

  // Lines spaced as the editor spaces them reach the height sooner.
  WarmedGlyphs spaced;
  GlyphWarm tall(text, font, 400, 5 * line, 2 * line, spaced);
  while (!tall.step(std::chrono::milliseconds(5))) {
  }
  EXPECT_TRUE(spaced.covers(font, u"啼鸟晓春"));
  EXPECT_FALSE(spaced.covers(font, u"花"));
}

// A card's whole text put in at once (a card chosen, a project opened) is read as a new text,
// whatever it replaced: the tree and every line's colours are at once those the same text gets
// when typed in as one edit, with nothing left waiting for a pause in typing.
TEST(CardTextReplacedTest, AReplacedTextIsColouredAsTheSameTextTypedIn) {
  std::string long_card;
  while (long_card.size() < 40 * 1024) long_card += "段落 *强调* 与 `代码`。\n\n- 一\n\n";
  const std::string headed = "# 标题\n\n正文 **粗** 与 `码`\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"```\n未闭合的代码\n", headed}, {headed, "```\n" + headed}, {headed, long_card + headed},
      {long_card + "```\n", headed},  {headed, ""},                  {"", ""},
      {headed, headed},
  };
  for (const auto& [before, after] : cases) {
    const std::string name = before.substr(0, 12) + " -> " + after.substr(0, 12);
    TextInput replaced(TextInput::Mode::code_editor);
    replaced.set_text(before);
    replaced.set_text(after);
    auto* colours = replaced.highlighter();
    ASSERT_NE(colours, nullptr);
    EXPECT_FALSE(colours->unsettled()) << name;
    const QString want = QString::fromStdString(after);
    const std::u16string copy(colours->text());
    EXPECT_EQ(copy, std::u16string(reinterpret_cast<const char16_t*>(want.utf16()), want.size())) << name;
    MarkdownScopes fresh;
    fresh.reset(copy);
    const auto all = static_cast<std::uint32_t>(copy.size());
    EXPECT_EQ(colours->scopes(0, all), fresh.scopes(0, all)) << name;

    TextInput typed(TextInput::Mode::code_editor);
    QTextCursor(typed.plain_editor()->document()).insertText(want);
    typed.highlighter()->settle();
    QTextBlock r = replaced.plain_editor()->document()->firstBlock();
    QTextBlock t = typed.plain_editor()->document()->firstBlock();
    for (; r.isValid() && t.isValid(); r = r.next(), t = t.next()) {
      ASSERT_EQ(r.layout()->formats(), t.layout()->formats()) << name << ", line " << r.blockNumber();
    }
    EXPECT_FALSE(r.isValid() || t.isValid()) << name;
  }
}

// A long card put in at once is parsed on a worker: its first lines (and those a view moves to)
// carry their colours before any turn of the event loop, lines further on wait, and once the
// parse is in and the steps have run, every line and the tree are those a fresh colouring of the
// same text gives, edits made while the parse was out included.
TEST(CardTextReplacedTest, ALongTextIsColouredInViewFirstAndTheRestInSteps) {
  QString long_card;
  for (int i = 0; long_card.size() < 150 * 1024; ++i) {
    long_card += QStringLiteral("## 第%1节\n\n段落 *强调* 与 `代码`，[链接](http://a.b)。\n\n- 一\n- 二\n\n").arg(i);
    // A fence in the middle of the card turns what it holds into code.
    if (i == 1500) long_card += QStringLiteral("```\n# 不是标题\n```\n\n");
  }
  const auto colours_of = [](QTextBlock b) { return b.layout()->formats(); };
  // The colours a fresh colouring of `text` gives, line by line.
  const auto fresh_colours = [&](const QString& text) {
    TextInput typed(TextInput::Mode::code_editor);
    QTextCursor(typed.plain_editor()->document()).insertText(text);
    typed.highlighter()->settle();
    std::vector<QList<QTextLayout::FormatRange>> out;
    for (QTextBlock b = typed.plain_editor()->document()->firstBlock(); b.isValid(); b = b.next()) out.push_back(colours_of(b));
    return out;
  };
  const auto wait_coloured = [](tessomar_desktop::editor::MarkdownHighlighter* colours) {
    QElapsedTimer waited;
    waited.start();
    while ((colours->colouring() || colours->unsettled()) && waited.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !colours->colouring() && !colours->unsettled();
  };
  const std::vector<QList<QTextLayout::FormatRange>> want = fresh_colours(long_card);

  TextInput replaced(TextInput::Mode::code_editor);
  replaced.set_text(long_card.toStdString());
  // All of it in at once, as a long text is once its first stretch was shown.
  replaced.take_in_rest();
  auto* colours = replaced.highlighter();
  QTextDocument* doc = replaced.plain_editor()->document();
  ASSERT_EQ(static_cast<std::size_t>(doc->blockCount()), want.size());
  EXPECT_TRUE(colours->colouring());
  for (int line = 0; line < 20; ++line) EXPECT_EQ(colours_of(doc->findBlockByNumber(line)), want[line]) << "line " << line;
  const int far = doc->blockCount() - 3;  // "## 第…节", far below the first screen
  ASSERT_FALSE(want[far].isEmpty());
  EXPECT_TRUE(colours_of(doc->findBlockByNumber(far)).isEmpty());
  // A view moved there colours it at once.
  colours->colour_in_view(doc->findBlockByNumber(far).position());
  EXPECT_EQ(colours_of(doc->findBlockByNumber(far)), want[far]);

  ASSERT_TRUE(wait_coloured(colours));
  int line = 0;
  for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next(), ++line)
    ASSERT_EQ(colours_of(b), want[line]) << "line " << line << ": " << b.text().toStdString();
  MarkdownScopes fresh;
  const std::u16string copy(colours->text());
  fresh.reset(copy);
  const auto all = static_cast<std::uint32_t>(copy.size());
  EXPECT_EQ(colours->scopes(0, all), fresh.scopes(0, all));

  // Typed into before its parse is in: a heading at the top and a fence closed early on.
  TextInput edited(TextInput::Mode::code_editor);
  edited.set_text(long_card.toStdString());
  edited.take_in_rest();
  QTextCursor(edited.plain_editor()->document()).insertText(QStringLiteral("# 新标题\n\n```\n"));
  ASSERT_TRUE(wait_coloured(edited.highlighter()));
  const std::vector<QList<QTextLayout::FormatRange>> want_edited = fresh_colours(QStringLiteral("# 新标题\n\n```\n") + long_card);
  line = 0;
  for (QTextBlock b = edited.plain_editor()->document()->firstBlock(); b.isValid(); b = b.next(), ++line)
    ASSERT_EQ(colours_of(b), want_edited[line]) << "edited, line " << line << ": " << b.text().toStdString();
  EXPECT_EQ(static_cast<std::size_t>(line), want_edited.size());
}

TEST_F(CardEditorTest, ComposingTextIsNeverSavedAndTheCommitLandsOnce) {
  int changes = 0;
  QObject::connect(app.editor(), &TextInput::changed, [&] { ++changes; });
  plain->setFocus();
  for (const char* preedit : {"n", "ni", "nih", "niha", "nihao"}) {
    QInputMethodEvent composing(QString::fromUtf8(preedit), {});
    QApplication::sendEvent(plain, &composing);
    EXPECT_TRUE(app.editor()->composing());
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(saves_scheduled, 0);
  EXPECT_FALSE(app.save().state().dirty);
  EXPECT_EQ(app.editor()->text(), "甲的正文\n");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("你好"));
  QApplication::sendEvent(plain, &commit);
  EXPECT_FALSE(app.editor()->composing());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(saves_scheduled, 1);
  EXPECT_EQ(app.editor()->text(), "你好甲的正文\n");
  EXPECT_EQ(std::u16string(app.editor()->highlighter()->text()), u"你好甲的正文\n");
}

// A long card shows its first stretch before the rest of its text is in. Whatever the author does
// first, right as it opens, the text is whole: read whole, typed into whole (a key at the start, at
// the end reached by Ctrl+End, after a click), saved whole; taking the rest in is no edit.
TEST_F(CardEditorTest, ALongCardWorkedOnAsItOpensKeepsEveryByte) {
  std::string long_text;
  for (int i = 0; long_text.size() < 400 * 1024; ++i) {
    long_text += "## 第" + std::to_string(i) + "节\n\n段落 *强调* 与 `代码`，内容。\n\n";
  }
  long_text += "末尾的一句\n";
  const std::string body = long_text.substr(0, long_text.size() - 1);
  const std::size_t end_of_writing = tessomar_common::utf8::count_chars(body);
  const fs::path root = make_book("长书");
  tsm_test::write_file(root / "甲.md", long_text);
  open_and_wait(root.string());
  const std::string long_id = id("甲");
  const auto key = [this](Qt::Key k, Qt::KeyboardModifiers mods, const char* text) {
    QKeyEvent press(QEvent::KeyPress, k, mods, QString::fromUtf8(text));
    QApplication::sendEvent(plain, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, QString::fromUtf8(text));
    QApplication::sendEvent(plain, &release);
  };
  // Where the caret shows in the view, which text coming in before it leaves as it is.
  const auto caret_shown = [this] { return plain->cursorRect().topLeft(); };
  // Switched to from another card, its caret at the start; or opened from outside with the
  // project (as a card given at the start is), its caret where the author left it.
  enum class Road { switched, opened_at_its_end, opened_at_its_start };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string expected;  // empty: no edit
    Road road = Road::switched;
  };
  const Case cases[] = {
      {"nothing", [] {}, ""},
      {"a key",
       [&] {
         key(Qt::Key_unknown, Qt::NoModifier, "字");
         EXPECT_TRUE(app.editor()->taking_in()) << "typed where it was shown, at once";
       },
       "字" + long_text},
      {"keys between stretches of the rest as it comes in",
       [&] {
         app.editor()->take_in_step();
         EXPECT_TRUE(app.editor()->taking_in()) << "the rest comes in stretches";
         key(Qt::Key_unknown, Qt::NoModifier, "字");
         app.editor()->take_in_step();
         key(Qt::Key_unknown, Qt::NoModifier, "词");
         EXPECT_TRUE(app.editor()->taking_in());
         EXPECT_TRUE(app.editor()->text() == "字词" + long_text) << "read whole between stretches";
       },
       "字词" + long_text},
      {"Ctrl+End and a key",
       [&] {
         key(Qt::Key_End, Qt::ControlModifier, "");
         key(Qt::Key_unknown, Qt::NoModifier, "字");
       },
       long_text + "字"},
      {"a click and a key",
       [&] {
         QTest::mouseClick(plain->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
         key(Qt::Key_Home, Qt::ControlModifier, "");
         key(Qt::Key_unknown, Qt::NoModifier, "字");
       },
       "字" + long_text},
      {"opened from outside: a key at its caret",
       [&] {
         key(Qt::Key_unknown, Qt::NoModifier, "字");
         EXPECT_TRUE(app.editor()->taking_in()) << "typed where it was shown, at once";
         EXPECT_EQ(app.editor()->caret_char(), end_of_writing + 1);
       },
       body + "字\n", Road::opened_at_its_end},
      {"opened from outside: keys between stretches before the caret as they come in",
       [&] {
         key(Qt::Key_unknown, Qt::NoModifier, "字");
         QPoint shown = caret_shown();
         for (int i = 0; i < 3; ++i) {
           app.editor()->take_in_step();
           EXPECT_EQ(caret_shown(), shown) << "the view stays where it was";
           EXPECT_EQ(app.editor()->caret_char(), end_of_writing + 1 + i);
           key(Qt::Key_unknown, Qt::NoModifier, "词");
           shown = caret_shown();
         }
         EXPECT_TRUE(app.editor()->taking_in()) << "what comes before the caret comes in stretches";
         EXPECT_TRUE(app.editor()->text() == body + "字词词词\n") << "read whole between stretches";
       },
       body + "字词词词\n", Road::opened_at_its_end},
      {"opened from outside: Ctrl+Home and a key",
       [&] {
         key(Qt::Key_Home, Qt::ControlModifier, "");
         key(Qt::Key_unknown, Qt::NoModifier, "字");
       },
       "字" + long_text, Road::opened_at_its_end},
      {"opened from outside at its start: a key",
       [&] {
         key(Qt::Key_unknown, Qt::NoModifier, "字");
         EXPECT_TRUE(app.editor()->taking_in()) << "typed where it was shown, at once";
       },
       "字" + long_text, Road::opened_at_its_start},
  };
  const fs::path other = make_book("另一本");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.road == Road::switched) {
      ASSERT_TRUE(app.studio().select(id("乙")));
      pass();
      ASSERT_TRUE(app.studio().select(id("甲")));
    } else {
      // The card is the one the author left last, at the end of its writing or at its start.
      ASSERT_TRUE(app.studio().select(long_id));
      app.editor()->place_caret_at_char(c.road == Road::opened_at_its_end ? end_of_writing : 0);
      open_and_wait(other.string());
      app.session().open_path_from_system((root / "甲.md").string());
      ASSERT_TRUE(QTest::qWaitFor([&] { return app.save().state().editing_id == long_id && !app.session().state().opening_path; }, 20000));
      pass();
      plain->setFocus();
    }
    ASSERT_TRUE(app.editor()->taking_in()) << "the card shows a stretch first";
    if (c.road == Road::opened_at_its_end) {
      EXPECT_EQ(app.editor()->caret_char(), end_of_writing);
      EXPECT_TRUE(plain->document()->toPlainText().endsWith(QString::fromUtf8("末尾的一句\n"))) << "the caret's stretch";
      EXPECT_TRUE(plain->viewport()->rect().contains(plain->cursorRect().center())) << "in view";
    }
    EXPECT_TRUE(app.editor()->text() == long_text) << "the whole text";
    EXPECT_EQ(app.editor()->trimmed_length(), app.editor()->raw_text().size() - 1);
    c.act();
    const std::string expected = c.expected.empty() ? long_text : c.expected;
    EXPECT_TRUE(app.editor()->text() == expected) << "the whole text with the edit";
    EXPECT_EQ(app.save().state().dirty, !c.expected.empty());
    if (!c.expected.empty()) {
      ASSERT_EQ(app.save().autosave(), SaveOutcome::written);
      // The save ends the text with a line feed.
      const std::string on_disk = tsm_test::read_file(root / "甲.md");
      EXPECT_TRUE(on_disk == expected || on_disk == expected + "\n") << "saved whole";
      // Back to the first text for the next case.
      app.editor()->replace_all_as_one_edit(long_text);
      ASSERT_EQ(app.save().autosave(), SaveOutcome::written);
      // The next case opens the card with its caret at the start.
      app.editor()->place_caret_at_char(0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.editor()->taking_in(); }, 20000));
    EXPECT_TRUE(app.editor()->text() == long_text) << "the whole text";
    EXPECT_TRUE(std::u16string(app.editor()->highlighter()->text()) == tessomar_common::utf8::to_u16(app.editor()->text())) << "coloured whole";
    EXPECT_FALSE(app.save().state().dirty) << "taking the rest in is no edit";
  }
}

// What the editor tells of each change makes up its text exactly, from the text it was given,
// whatever made the change: keys at the start, in the middle and at the end, characters beyond the
// basic plane, a backspace across lines, a selection typed over, undo and redo, an input method's
// commit, a paste, code's own edits, and a long text taken in after its first stretch.
TEST_F(CardEditorTest, TheEditorsChangesMakeUpItsTextExactly) {
  namespace journal = tessomar_workspace::journal;
  TextInput& ed = *app.editor();
  std::vector<journal::Edit> edits;
  QObject::connect(&ed, &TextInput::edited, &ed, [&](std::size_t at, std::size_t removed, const QString& inserted) {
    edits.push_back(journal::Edit{edits.size() + 1, at, removed, inserted.toStdU16String()});
  });
  const auto key = [this](Qt::Key k, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(plain, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(plain, &release);
  };
  const auto caret_to = [this](int units, int anchor = -1) {
    QTextCursor cursor = plain->textCursor();
    cursor.setPosition(anchor < 0 ? units : anchor);
    if (anchor >= 0) cursor.setPosition(units, QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
  };
  std::string long_text;
  for (int i = 0; long_text.size() < 300 * 1024; ++i) long_text += "## 第" + std::to_string(i) + "节\n\n段落，内容。\n\n";
  struct Case {
    const char* name;
    std::string base;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"keys at the start", "春眠不觉晓", [&] { caret_to(0); key(Qt::Key_unknown, {}, "《"); key(Qt::Key_unknown, {}, "》"); }},
      {"a key in the middle", "春眠不觉晓处处闻啼鸟", [&] { caret_to(5); key(Qt::Key_Comma, {}, "，"); }},
      {"keys at the end", "Spring", [&] { key(Qt::Key_End, Qt::ControlModifier, ""); key(Qt::Key_Space, {}, " "); key(Qt::Key_A, {}, "a"); }},
      {"beyond the basic plane", "a😀b", [&] { caret_to(3); key(Qt::Key_unknown, {}, "𠀀"); key(Qt::Key_Backspace, {}, ""); key(Qt::Key_Backspace, {}, ""); }},
      {"backspace across lines", "第一行\n第二行\n第三行", [&] { caret_to(3, 7); key(Qt::Key_Backspace, {}, ""); }},
      {"a selection typed over", "夜雨声", [&] { caret_to(2, 0); key(Qt::Key_unknown, {}, "风"); }},
      {"Enter in a line", "ab", [&] { caret_to(1); key(Qt::Key_Return, {}, "\r"); }},
      {"undo and redo", "字", [&] {
         key(Qt::Key_End, Qt::ControlModifier, "");
         key(Qt::Key_unknown, {}, "词");
         plain->undo();
         plain->redo();
         plain->undo();
       }},
      {"an input method's commit", "你好", [&] {
         key(Qt::Key_End, Qt::ControlModifier, "");
         QInputMethodEvent compose("ni", {});
         QApplication::sendEvent(plain, &compose);
         QInputMethodEvent commit;
         commit.setCommitString("呢");
         QApplication::sendEvent(plain, &commit);
       }},
      {"a paste of lines", "ab", [&] {
         caret_to(1);
         QApplication::clipboard()->setText("一\n二\u00A0\n三");
         plain->paste();
       }},
      {"code's own edits", "abc\u00A0def", [&] {
         ed.insert_at(1, "插");
         ed.replace_range(2, 4, "换\n行");
         ed.replace_end_as_one_edit(3, "尾\n");
         ed.insert_at_caret("😺");
       }},
      {"the whole text replaced", "旧的", [&] { ed.replace_all_as_one_edit("新的\n全文"); }},
      {"a long text taken in, then a key", long_text, [&] {
         ed.take_in_rest();
         key(Qt::Key_End, Qt::ControlModifier, "");
         key(Qt::Key_unknown, {}, "末");
         caret_to(0);
         key(Qt::Key_unknown, {}, "首");
       }},
      {"keys in a long text's first stretch before the rest is in", long_text, [&] {
         caret_to(3);
         key(Qt::Key_unknown, {}, "首");
         key(Qt::Key_Return, {}, "\r");
         key(Qt::Key_Backspace, {}, "");
         key(Qt::Key_unknown, {}, "𠀀");
         EXPECT_TRUE(ed.taking_in()) << "typed where it was shown";
         key(Qt::Key_End, Qt::ControlModifier, "");
         EXPECT_FALSE(ed.taking_in());
         key(Qt::Key_unknown, {}, "末");
       }},
      {"keys in a long text shown around a caret near its end, before what comes before it is in", long_text, [&] {
         ed.place_caret_at_char(tessomar_common::utf8::count_chars(long_text) - 4);
         EXPECT_TRUE(ed.taking_in()) << "shown around the caret";
         key(Qt::Key_unknown, {}, "首");
         key(Qt::Key_Return, {}, "\r");
         key(Qt::Key_Backspace, {}, "");
         ed.take_in_step();
         key(Qt::Key_unknown, {}, "𠀀");
         EXPECT_TRUE(ed.taking_in()) << "typed where it was shown";
         key(Qt::Key_Home, Qt::ControlModifier, "");
         EXPECT_FALSE(ed.taking_in());
         key(Qt::Key_unknown, {}, "初");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed.set_text(c.base);
    plain->setFocus();
    edits.clear();
    EXPECT_EQ(ed.edit_revision(), 0u);
    c.act();
    EXPECT_TRUE(ed.edits_exact());
    EXPECT_FALSE(edits.empty());
    EXPECT_EQ(ed.edit_revision(), edits.size());
    EXPECT_TRUE(journal::apply_edits(c.base, edits) == ed.text());
    // A key costs what it changed, not the text around it.
    std::size_t told = 0;
    for (const journal::Edit& edit : edits) told += edit.inserted.size() + edit.removed;
    EXPECT_LT(told, 64u);
  }
  // A text the document reads back otherwise makes no exact changes.
  ed.set_text("a\r\nb");
  EXPECT_FALSE(ed.edits_exact());
  ed.set_text("ab");
  EXPECT_TRUE(ed.edits_exact());
}

TEST_F(CardEditorTest, TheConflictBannerShowsTheOutsideVersionBeyondItsFirstLine) {
  tsm_desktop_test::state_of(app.save()).save_state = SaveState::changed_on_disk;
  tsm_desktop_test::state_of(app.save()).conflict_disk_text = "# \u6807\u9898\n\n\u522b\u5904\u6539\u7684\r\n\u7b2c\u4e09\u884c\n\u7b2c\u56db\u884c\n";
  pass();
  auto* excerpt = find<QLabel>("conflict-excerpt");
  ASSERT_NE(excerpt, nullptr);
  EXPECT_TRUE(excerpt->isVisible());
  EXPECT_EQ(excerpt->text(), ui::qs(i18n::trf("body.conflict_disk_label",
                                              {{"excerpt", "# \u6807\u9898\n\u522b\u5904\u6539\u7684\n\u7b2c\u4e09\u884c\n\u2026"}})));
}

TEST_F(CardEditorTest, ThePreviewRunsChineseLinesTogether) {
  app.editor()->replace_all_as_one_edit("\u96e8\u4e0b\u4e86\n\u4e00\u591c\u3002\n\nrain\nfell\n");
  tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = true;
  pass();
  auto* preview = find<QTextBrowser>("body-preview-md");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->toPlainText(), QString::fromUtf8("\u96e8\u4e0b\u4e86\u4e00\u591c\u3002\nrain fell"));
}

TEST_F(CardEditorTest, FocusModeClosesWhatCompetesAndLeavingReturnsToTheEditor) {
  tsm_desktop_test::state_of(app.analysis()).open = true;
  tsm_desktop_test::state_of(app.ai()).panel_open = true;
  tsm_desktop_test::state_of(app.exports()).preview.body_preview_open = true;
  tsm_desktop_test::state_of(app.frame()).overlay = timeline::kHistory;
  app.studio().enter_focus();
  pass();
  EXPECT_TRUE(app.frame().state().focus_mode);
  EXPECT_FALSE(app.analysis().state().open);
  EXPECT_FALSE(app.ai().state().panel_open);
  EXPECT_FALSE(app.exports().preview().body_preview_open);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  // After the card's last word ("甲的正文\n"), not on the empty line after its final line feed.
  EXPECT_EQ(app.editor()->caret_char(), 4u);
  EXPECT_FALSE(find("body-header")->isVisible());
  EXPECT_FALSE(find("body-status")->isVisible());
  EXPECT_TRUE(find("focus-masks")->isVisible());
  EXPECT_EQ(app.editor()->scroll_margin(), 9999);

  app.studio().toggle_focus();
  pass();
  EXPECT_FALSE(app.frame().state().focus_mode);
  EXPECT_EQ(app.frame().state().mode, StudioMode::body);
  EXPECT_TRUE(find("body-header")->isVisible());
  EXPECT_FALSE(app.analysis().state().open);  // not brought back
  EXPECT_EQ(app.editor()->scroll_margin(), 0);
  EXPECT_EQ(app.editor()->text(), "甲的正文\n");

  // Without a file card in the editor the same request is refused and changes nothing.
  app.frame().set_mode(StudioMode::wall);
  tsm_desktop_test::toast_of(app).text.reset();
  app.studio().enter_focus();
  EXPECT_FALSE(app.frame().state().focus_mode);
  EXPECT_EQ(toast(), i18n::tr("toast.focus_need_card"));
}

// However narrow the window, each item of the status line is whole inside the line, shortened with
// "…" (the whole text in its tooltip) or left out, none over another, and they give way in the
// order an author can spare them: the hint first, then the section's title, then the save state
// shortens, the count goes last but one.
TEST_F(CardEditorTest, TheStatusLineGivesWayItemByItemInANarrowWindow) {
  app.editor()->replace_all_as_one_edit("# \u7b2c\u4e00\u7ae0 \u96e8\u591c\u91cc\u7684\u957f\u8857\u4e0e\u8fdc\u65b9\u7684\u706f\u706b\n\n\u5f00\u5934\u3002\n");
  plain->setTextCursor(QTextCursor(plain->document()));
  struct Width {
    const char* what;
    QSize window;
    float sidebar;
    bool ai_panel;
  };
  const Width widths[] = {
      {"the narrowest: the widest sidebar and the AI panel", {720, 480}, 10000, true},
      {"the widest sidebar", {720, 480}, 10000, false},
      {"720", {720, 480}, 248, false},
      {"1240", {1240, 820}, 248, false},
  };
  struct State {
    const char* what;
    SaveState save;
    std::optional<std::string> note;  // kept after a save: the index waits for a refresh
  };
  const State states[] = {{"saved, with the hint", SaveState::clean, std::nullopt},
                          {"a warning", SaveState::clean, "index"},
                          {"a failure", SaveState::failed, std::nullopt}};
  // Least needed first.
  const QString give_way[] = {"editor-save-hint", "outline-slot", "editor-status", "status-words"};
  for (const bool en : {false, true}) {
    app.shell().set_lang(en);
    for (const Width& w : widths) {
      window.resize(w.window);
      app.shell().set_sidebar_width(w.sidebar);
      tsm_desktop_test::state_of(app.ai()).panel_open = w.ai_panel;
      for (const State& st : states) {
        SCOPED_TRACE(std::string(en ? "en, " : "zh, ") + w.what + ", " + st.what);
        tsm_desktop_test::state_of(app.save()).save_state = st.save;
        tsm_desktop_test::state_of(app.save()).save_note = st.note;
        ASSERT_TRUE(wait([&] { return find<ui::ElidedLabel>("outline-slot")->full_text().startsWith(QString::fromUtf8("\u7b2c")); }));
        // A pass can move the line again (the sidebar and the panel take their widths, the texts
        // drawn tell their sizes): look once a pass leaves every item where it was.
        const auto where = [&] {
          std::vector<QRect> at{find("body-status")->geometry()};
          for (const QString& id : give_way) at.push_back(find(id)->isVisible() ? find(id)->geometry() : QRect());
          return at;
        };
        for (int passes = 0; passes < 20; ++passes) {
          const std::vector<QRect> before = where();
          pass();
          QApplication::processEvents();
          if (where() == before) break;
        }
        QWidget* bar = find("body-status");
        ASSERT_TRUE(bar->isVisible());
        std::vector<QRect> placed;
        bool all_before_gave_way = true;
        for (const QString& id : give_way) {
          SCOPED_TRACE(id.toStdString());
          auto* item = find<QLabel>(id);
          const auto* elided = qobject_cast<ui::ElidedLabel*>(item);
          const bool wanted = id != "editor-save-hint" || (st.save == SaveState::clean && !st.note);
          const bool shortened = elided != nullptr && item->isVisible() && item->text() != elided->full_text();
          const bool gave_way = !item->isVisible() || shortened;
          if (wanted && gave_way) {
            EXPECT_TRUE(all_before_gave_way) << "gave way while an item spared sooner is whole";
          }
          if (w.window.width() == 1240) {
            EXPECT_EQ(gave_way, !wanted);
          }
          if (wanted) all_before_gave_way = all_before_gave_way && gave_way;
          if (!item->isVisible()) continue;
          EXPECT_TRUE(wanted);
          const QRect at(item->mapTo(bar, QPoint(0, 0)), item->size());
          EXPECT_TRUE(bar->rect().contains(at));
          for (const QRect& other : placed) EXPECT_FALSE(at.intersects(other));
          placed.push_back(at);
          if (shortened) {
            EXPECT_TRUE(item->text().endsWith(QChar(0x2026))) << item->text().toStdString();
            EXPECT_EQ(ui::tooltip_text_of(item), elided->full_text());
          } else {
            EXPECT_GE(item->width(), item->sizeHint().width());
          }
        }
        // The section's title is left out before the save state is shortened.
        if (find("outline-slot")->isVisible()) {
          EXPECT_EQ(label("editor-status"), find<ui::ElidedLabel>("editor-status")->full_text());
        }
      }
    }
  }
}

// The status line names the section by the words its heading shows, without their marks.
TEST_F(CardEditorTest, TheStatusLineNamesTheSectionWithoutItsMarks) {
  const struct {
    const char* heading;
    const char* shown;
  } cases[] = {
      {"# **\u96e8\u591c**\u91cc\u7684`\u957f\u8857`", "\u96e8\u591c\u91cc\u7684\u957f\u8857"},
      {"## The *long* [street](https://example.com)", "The long street"},
      {"# 1. \u5f00\u5934", "1. \u5f00\u5934"},
  };
  for (const auto& c : cases) {
    app.editor()->replace_all_as_one_edit(std::string(c.heading) + "\n\n\u6b63\u6587\u3002\n");
    plain->setTextCursor(QTextCursor(plain->document()));
    EXPECT_TRUE(wait([&] { return find<ui::ElidedLabel>("outline-slot")->full_text() == QString::fromUtf8(c.shown); }))
        << c.heading << " -> " << find<ui::ElidedLabel>("outline-slot")->full_text().toStdString();
  }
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
  app.editor()->move_caret_to_char(2);
  app.palette().insert_from(id("乙"));
  EXPECT_EQ(app.editor()->text(), "甲的\n\n> 引自《乙》\n乙的正文\n正文\n");
  EXPECT_EQ(toast(), i18n::tr("toast.inserted_at_cursor"));
  EXPECT_TRUE(app.save().state().dirty);
  EXPECT_EQ(app.save().state().save_state, SaveState::unsaved);
  EXPECT_EQ(saves_scheduled, 1);
  plain->undo();
  EXPECT_EQ(app.editor()->text(), "甲的正文\n");

  // A conflict with the disk keeps its state; Ctrl+B with nothing selected leaves four stars.
  tsm_desktop_test::state_of(app.save()).save_state = SaveState::changed_on_disk;
  app.editor()->move_caret_to_char(0);
  plain->setFocus();
  QTest::keyClick(plain, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(app.editor()->text(), "****甲的正文\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
  // With a selection the selection is wrapped.
  QTextCursor pick(plain->document());
  pick.setPosition(4);
  pick.setPosition(6, QTextCursor::KeepAnchor);
  plain->setTextCursor(pick);
  QTest::keyClick(plain, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(app.editor()->text(), "******甲的**正文\n");

  // Outside the editor nothing is inserted, and the overlay still closes.
  tsm_desktop_test::state_of(app.frame()).overlay = palette::kInsertPalette;
  app.frame().set_mode(StudioMode::wall);
  app.palette().insert_from(id("乙"));
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_EQ(toast(), i18n::tr("toast.insert_need_card"));
}

TEST_F(CardEditorTest, TheInsertPaletteListsTheOtherCardsAndQuotesTheOneClicked) {
  app.frame().open_overlay(palette::kInsertPalette);
  app.palette().palette_input()->replace_all_as_one_edit("丙");
  pass();
  auto* row = find<QLabel>("pal-0");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isVisible());
  ASSERT_EQ(app.palette().palette_targets().size(), 1u);
  EXPECT_EQ(app.palette().palette_targets()[0], (palette::InsertTarget{palette::InsertTarget::Kind::local, id("丙"), 0}));
  EXPECT_FALSE(find("pal-1"));
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  EXPECT_NE(app.editor()->text().find("> 引自《丙》\n丙的正文\n"), std::string::npos);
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
  app.palette().insert_from_corpus(other.string(), far);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.editor()->text() != "甲的正文\n"; }, 10000)) << toast() << " " << far;
  EXPECT_NE(app.editor()->text().find("> 引自《远方》\n远方的第一句。\n"), std::string::npos);
  EXPECT_EQ(tsm_test::read_file(other / ".tessomar" / "tree.yaml"), before);

  // A result that arrives after another project was opened is dropped without a word.
  const std::string text = app.editor()->text();
  app.palette().insert_from_corpus(other.string(), far);
  tsm_desktop_test::state_of(app.session()).open_generation += 1;
  tessomar_desktop::work_pool().waitForDone();
  QApplication::processEvents();
  EXPECT_EQ(app.editor()->text(), text);

  // One that arrives after another card of the same project was opened stays out of it, and says so.
  app.palette().insert_from_corpus(other.string(), far);
  ASSERT_TRUE(app.studio().select(id("乙")));
  const std::string second = app.editor()->text();
  tessomar_desktop::work_pool().waitForDone();
  QApplication::processEvents();
  EXPECT_EQ(app.editor()->text(), second);
  EXPECT_EQ(toast(), i18n::tr("toast.quote_card_changed"));
}

TEST_F(CardEditorTest, LinesStandTheProseLineHeightApartAndClicksFindThem) {
  // Two paragraphs, the first long enough to wrap, an empty line, a third paragraph.
  const std::string long_line(600, 'x');
  app.editor()->set_text("雨夜 " + long_line + "\n第二段\n\n第四段");
  for (const float multiple : {1.5f, 2.0f}) {
    tsm_desktop_test::state_of(app.shell()).look.prose.line_height = multiple;
    pass();
    const int slot = static_cast<int>(std::lround(multiple * app.shell().look().prose.font_size));
    // A line never gets less room than its own text needs.
    const auto room = [&](const QTextLine& line) { return std::max<double>(slot, std::ceil(line.height())); };
    QTextBlock first = plain->document()->firstBlock();
    ASSERT_GT(first.layout()->lineCount(), 1) << "the first paragraph should wrap";
    if (multiple == 2.0f) {
      EXPECT_GT(slot, std::ceil(first.layout()->lineAt(0).height())) << "the widest setting asks for more";
    }
    // Each line's text sits at the bottom of its room, inside a paragraph and across breaks alike:
    // the caret's top on every line, from the first line's, is where the rooms above put it.
    double above = 0;
    std::optional<int> origin;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
      double rooms = 0;
      for (int i = 0; i < b.layout()->lineCount(); ++i) {
        const QTextLine line = b.layout()->lineAt(i);
        QTextCursor at(b);
        at.setPosition(b.position() + line.textStart());
        const double want = above + room(line) - std::ceil(line.height());
        const int top = plain->cursorRect(at).top();
        if (!origin) origin = top - static_cast<int>(want);
        EXPECT_EQ(top - *origin, want) << multiple << " block " << b.blockNumber() << " line " << i;
        above += room(line);
        rooms += room(line);
      }
      EXPECT_EQ(plain->document()->documentLayout()->blockBoundingRect(b).height(), rooms) << multiple;
    }
    // A click on a line's text lands on that line; the caret is as tall as the text, not the slot.
    for (QTextBlock b = first.next(); b.isValid(); b = b.next()) {
      QTextCursor at(b);
      const QRect caret = plain->cursorRect(at);
      EXPECT_LT(caret.height(), slot + 1) << multiple;
      EXPECT_EQ(plain->cursorForPosition(QPoint(2, caret.center().y())).block().blockNumber(), b.blockNumber()) << multiple;
    }
  }

  // The rule lines stand one slot apart, also after a new width laid out again a text scrolled far
  // from its first line.
  tsm_desktop_test::state_of(app.shell()).look.show_rule_lines = true;
  std::string many;
  for (int i = 0; i < 200; ++i) many += "第" + std::to_string(i) + "段\n";
  app.editor()->set_text(many);
  pass();
  plain->verticalScrollBar()->setValue(plain->verticalScrollBar()->maximum());
  // Narrow enough that the writing column, and so the editor, is narrower than before.
  window.resize(900, 800);
  pass();
  const QImage painted = find("rule-lines")->grab().toImage();
  const int x = painted.width() / 2;
  std::vector<int> rules;
  for (int y = 1; y < painted.height(); ++y) {
    if (painted.pixel(x, y) != painted.pixel(x, 0) && painted.pixel(x, y - 1) == painted.pixel(x, 0)) rules.push_back(y);
  }
  ASSERT_GE(rules.size(), 3U);
  const int slot = static_cast<int>(std::lround(app.shell().look().prose.line_height * app.shell().look().prose.font_size));
  for (std::size_t i = 1; i < rules.size(); ++i) EXPECT_NEAR(rules[i] - rules[i - 1], slot, 1) << i;
}

// A card longer than the view, of long lines in Chinese and in English, in the window at its usual
// size and at its smallest: every line wraps inside the view, whose right edge is left of the
// scroll bar, and no bar shows to scroll sideways: when the bar first shows while the author types,
// when a paragraph in view grows, when the card is shown after it was given its text, and when the
// window is widened and narrowed again.
TEST_F(CardEditorTest, LongLinesWrapLeftOfTheScrollBar) {
  const QString chinese = QString::fromUtf8("雨下了一整夜。她在窗前坐到天亮，把那封信读了三遍，又在页边写下一句话，然后把它折好放进口袋里。");
  const QString english = QStringLiteral("The rain went on all night and she sat by the window until it was light, reading the letter again.");
  QString long_card;
  for (int i = 0; i < 30; ++i) long_card += (i % 2 == 0 ? chinese : english) + QStringLiteral("\n\n");
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    pass();
    QScrollBar* bar = plain->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    QWidget* view = plain->viewport();
    const int bar_left = bar->mapTo(plain, QPoint(0, 0)).x();
    EXPECT_LE(view->mapTo(plain, QPoint(view->width(), 0)).x(), bar_left);
    EXPECT_FALSE(plain->horizontalScrollBar()->isVisible());
    EXPECT_EQ(plain->horizontalScrollBar()->value(), 0);
    int lines = 0;
    // Every paragraph laid out so far, those in view among them.
    for (QTextBlock block = plain->document()->firstBlock(); block.isValid(); block = block.next()) {
      const double left = plain->document()->documentLayout()->blockBoundingRect(block).left() -
                          plain->horizontalScrollBar()->value();
      QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const double right = left + line.x() + line.naturalTextWidth();
        EXPECT_LE(view->mapTo(plain, QPoint(static_cast<int>(std::ceil(right)), 0)).x(), bar_left)
            << block.text().toStdString();
        ++lines;
      }
    }
    EXPECT_GT(lines, 10);
  };
  for (const QSize size : {QSize(1240, 820), QSize(tessomar_desktop::kWindowMinWidth, tessomar_desktop::kWindowMinHeight)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    window.resize(size);
    app.editor()->set_text("");
    pass();
    // Typed paragraph by paragraph until the card outgrows the view and the bar shows.
    plain->setFocus();
    for (int i = 0; i < 30 && !plain->verticalScrollBar()->isVisible(); ++i) {
      plain->textCursor().insertText((i % 2 == 0 ? chinese : english) + QStringLiteral("\n\n"));
      pass();
    }
    check("typed");
    app.editor()->set_text(long_card.toStdString());
    check("opened");
    // Typed into a long paragraph in view, which takes a line more.
    QTextCursor at(plain->document()->findBlockByNumber(2));
    at.movePosition(QTextCursor::EndOfBlock);
    plain->setTextCursor(at);
    for (const QChar c : chinese.left(12)) {
      plain->textCursor().insertText(QString(c));
      pass();
    }
    check("typed into a paragraph");
    // Given its text while the wall shows, then shown.
    app.frame().set_mode(StudioMode::wall);
    pass();
    app.editor()->set_text((long_card + long_card).toStdString());
    pass();
    app.frame().set_mode(StudioMode::body);
    check("shown after");
  }
  // From the smallest window to a wide one and back, the text kept.
  window.resize(1600, 900);
  check("widened");
  window.resize(tessomar_desktop::kWindowMinWidth, tessomar_desktop::kWindowMinHeight);
  check("narrowed");
}

TEST_F(CardEditorTest, TheHeaderHoldsTheToolsAndRenamesTheCardOnATitleClick) {
  QWidget* header = find("body-header");
  ASSERT_NE(header, nullptr);
  // Focus first, the history panel's button after the divider, all in the header.
  QWidget* focus = find("aid-focus");
  QWidget* divider = find("body-tools-divider");
  QWidget* history = find("aid-history");
  for (QWidget* w : {focus, divider, history}) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(header->isAncestorOf(w));
    EXPECT_TRUE(w->isVisible());
  }
  const auto left = [&](QWidget* w) { return w->mapTo(header, QPoint(0, 0)).x(); };
  EXPECT_LT(left(focus), left(divider));
  EXPECT_LT(left(divider), left(history));

  // The history panel hangs from its button's group, below the button.
  QTest::mouseClick(history, Qt::LeftButton);
  pass();
  ASSERT_EQ(app.frame().state().overlay, timeline::kHistory);
  QWidget* panel = find("history-panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  const QPoint panel_top_right = panel->mapToGlobal(QPoint(panel->width(), 0));
  const QPoint button_top_right = history->mapToGlobal(QPoint(history->width(), 0));
  EXPECT_EQ(panel_top_right.x(), button_top_right.x());
  EXPECT_EQ(panel_top_right.y(), button_top_right.y() + 32);
  QTest::mouseClick(history, Qt::LeftButton);
  pass();

  // A click on the title puts the rename input in its place; Enter renames the card.
  QWidget* title = find("body-title");
  QTest::mouseClick(title, Qt::LeftButton);
  pass();
  ASSERT_EQ(tsm_desktop_test::state_of(app.cards()).renaming, std::make_optional(std::make_pair(id("甲"), true)));
  EXPECT_FALSE(title->isVisible());
  EXPECT_FALSE(find("studio-header")->isVisible());
  QWidget* slot = find("body-rename-slot");
  ASSERT_TRUE(slot->isVisible());
  EXPECT_TRUE(header->isAncestorOf(slot));
  QWidget* input = app.cards().rename_input();
  EXPECT_TRUE(input->isVisible());
  EXPECT_EQ(input->mapToGlobal(QPoint(0, 0)), slot->mapToGlobal(QPoint(0, 0)));
  app.cards().rename_input()->set_text("甲改");
  app.cards().commit_rename();
  pass();
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).renaming);
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(find<QLabel>("body-title")->text(), QString::fromUtf8("甲改"));
}

TEST_F(CardEditorTest, ThePreviewButtonShowsThePreviewAndGoesBackToEditing) {
  QWidget* button = find("body-preview-toggle");
  ASSERT_NE(button, nullptr);
  // In the first group, after focus and before the divider.
  const auto left = [&](const char* id) { return find(id)->mapTo(find("body-header"), QPoint(0, 0)).x(); };
  EXPECT_LT(left("aid-focus"), left("body-preview-toggle"));
  EXPECT_LT(left("body-preview-toggle"), left("body-tools-divider"));

  // A click, then the keyboard: each turns the preview over and the tooltip says what the next does.
  const std::function<void()> presses[] = {
      [&] { QTest::mouseClick(button, Qt::LeftButton); },
      [&] {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
      },
  };
  for (const auto& press : presses) {
    press();
    pass();
    ASSERT_TRUE(app.exports().preview().body_preview_open);
    EXPECT_TRUE(find("body-preview")->isVisible());
    EXPECT_FALSE(find("writing-column")->isVisible());
    EXPECT_EQ(ui::tooltip_text_of(button), ui::trq("preview.tip_back_edit"));
    press();
    pass();
    ASSERT_FALSE(app.exports().preview().body_preview_open);
    EXPECT_TRUE(find("writing-column")->isVisible());
    EXPECT_EQ(ui::tooltip_text_of(button), ui::trq("preview.tip_render"));
  }
  EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

  // Focus mode refuses the preview and says so.
  app.studio().enter_focus();
  pass();
  app.exports().toggle_body_preview();
  EXPECT_FALSE(app.exports().preview().body_preview_open);
  EXPECT_EQ(toast(), i18n::tr("cmdk.no_preview_in_focus"));
}

// Typing inside a paragraph lays out only that paragraph again: after every kind of edit the
// editor's lines, sizes and caret stand where a fresh layout of the same text puts them.
TEST(SpacedLayoutTest, EditedTextIsLaidOutAsAFreshLayoutOfItWouldBe) {
  constexpr int kSlot = 30;
  const auto editor = [](std::string_view text) {
    auto input = std::make_unique<TextInput>(TextInput::Mode::code_editor);
    input->resize(420, 500);
    input->set_line_height(kSlot);
    // No blinking caret in the pictures compared below.
    input->plain_editor()->setCursorWidth(0);
    input->show();
    input->set_text(text);
    QApplication::processEvents();
    return input;
  };
  std::string long_line;
  for (int i = 0; i < 900; ++i) long_line += "word ";
  std::string wrapping;
  for (int i = 0; i < 5; ++i) wrapping += "雨夜的信，她折了又折，The rain kept falling. ";
  const auto typed = editor("# 第一节\n" + wrapping + "\n\n短句。\n" + long_line + "\n" + wrapping + "\n末行");
  QPlainTextEdit* plain = typed->plain_editor();
  const auto key = [&](int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(plain, &press);
  };
  const auto caret_to = [&](int block, int column) {
    QTextCursor at(plain->document()->findBlockByNumber(block));
    at.setPosition(at.position() + column);
    plain->setTextCursor(at);
  };
  const auto lines_of = [&](int block) { return plain->document()->findBlockByNumber(block).layout()->lineCount(); };
  // Types (or deletes, with Backspace) until the paragraph's number of lines changes.
  const auto until_lines_change = [&](int block, int code, const QString& text) {
    const int before = lines_of(block);
    for (int i = 0; i < 400 && lines_of(block) == before; ++i) {
      key(code, text);
      QApplication::processEvents();
    }
    EXPECT_NE(lines_of(block), before) << block;
  };

  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"typing that adds a line", [&] { caret_to(1, static_cast<int>(QString::fromStdString(wrapping).size())); until_lines_change(1, 0, "字"); }},
      {"deleting that removes a line", [&] { until_lines_change(1, Qt::Key_Backspace, {}); }},
      {"typing in the middle of a wrapped line", [&] { caret_to(1, 7); key(0, "a"); key(0, "字"); }},
      {"typing into a very long line", [&] { caret_to(4, 3); key(0, "w"); key(0, " "); }},
      {"narrowing the widest paragraph", [&] { caret_to(4, 2000); until_lines_change(4, Qt::Key_Backspace, {}); }},
      {"an empty line typed into", [&] { caret_to(2, 0); key(0, "空"); }},
      {"a paste across paragraphs", [&] {
         QTextCursor pick(plain->document()->findBlockByNumber(1));
         pick.setPosition(pick.position() + 5);
         pick.setPosition(plain->document()->findBlockByNumber(3).position() + 1, QTextCursor::KeepAnchor);
         plain->setTextCursor(pick);
         plain->textCursor().insertText(QString::fromUtf8("粘贴的一段\n又一段，The rain"));
       }},
      {"a paragraph replaced whole, its break included", [&] {
         QTextCursor pick(plain->document()->findBlockByNumber(3));
         pick.setPosition(plain->document()->findBlockByNumber(4).position(), QTextCursor::KeepAnchor);
         pick.insertText(QString::fromUtf8("换了一段。\n"));
       }},
      {"undo", [&] { plain->undo(); plain->undo(); }},
      {"redo", [&] { plain->redo(); }},
  };
  for (const auto& [what, edit] : edits) {
    edit();
    QApplication::processEvents();
    const auto fresh = editor(typed->text());
    QPlainTextEdit* other = fresh->plain_editor();
    QAbstractTextDocumentLayout* mine = plain->document()->documentLayout();
    QAbstractTextDocumentLayout* theirs = other->document()->documentLayout();
    ASSERT_EQ(plain->document()->blockCount(), other->document()->blockCount()) << what;
    for (QTextBlock a = plain->document()->firstBlock(), b = other->document()->firstBlock(); a.isValid(); a = a.next(), b = b.next()) {
      EXPECT_EQ(mine->blockBoundingRect(a).height(), theirs->blockBoundingRect(b).height()) << what << " block " << a.blockNumber();
      EXPECT_EQ(a.lineCount(), b.lineCount()) << what << " block " << a.blockNumber();
      ASSERT_EQ(a.layout()->lineCount(), b.layout()->lineCount()) << what << " block " << a.blockNumber();
      for (int i = 0; i < a.layout()->lineCount(); ++i) {
        const QTextLine l = a.layout()->lineAt(i);
        const QTextLine r = b.layout()->lineAt(i);
        EXPECT_EQ(std::make_tuple(l.textStart(), l.textLength(), l.x(), l.y()), std::make_tuple(r.textStart(), r.textLength(), r.x(), r.y()))
            << what << " block " << a.blockNumber() << " line " << i;
      }
    }
    EXPECT_EQ(plain->document()->lineCount(), other->document()->lineCount()) << what;
    EXPECT_EQ(mine->documentSize().height(), theirs->documentSize().height()) << what;
    EXPECT_EQ(plain->verticalScrollBar()->maximum(), other->verticalScrollBar()->maximum()) << what;
    EXPECT_EQ(plain->horizontalScrollBar()->maximum(), 0) << what;
    // What the window shows is what a fresh paint of the editor draws: every line that moved was
    // painted again.
    const auto* shown = dynamic_cast<QImage*>(typed->backingStore()->paintDevice());
    ASSERT_NE(shown, nullptr);
    const QRect area(plain->viewport()->mapTo(typed.get(), QPoint(0, 0)), plain->viewport()->size());
    EXPECT_EQ(shown->copy(area).convertToFormat(QImage::Format_RGB32),
              plain->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << what;
    // The caret where the fresh layout puts it, and the input method's rectangle on it.
    QTextCursor same(other->document());
    same.setPosition(plain->textCursor().position());
    other->setTextCursor(same);
    other->verticalScrollBar()->setValue(plain->verticalScrollBar()->value());
    QApplication::processEvents();
    EXPECT_EQ(plain->cursorRect(), other->cursorRect()) << what;
    EXPECT_EQ(plain->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toRect(), plain->cursorRect()) << what;
    // And it draws the text a fresh editor draws: the shaping a paragraph keeps from its layout for
    // the paint never outlives an edit of it.
    EXPECT_EQ(plain->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32),
              other->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << what;
  }
}

// A key typed into a coloured paragraph at the foot of the view paints that paragraph alone:
// colouring marks the paragraph's break as changed, and the paragraph after it, below the view,
// has no lines yet, which once had the whole view painted at every key.
TEST(SpacedLayoutTest, TypingAtTheFootOfTheViewPaintsOnlyTheTypedParagraph) {
  auto input = std::make_unique<TextInput>(TextInput::Mode::code_editor);
  input->resize(420, 300);
  input->set_line_height(30);
  input->show();
  std::string text;
  // Paragraphs of a few wrapped lines: a line typed wider than the widest of the text would be laid
  // out afresh for the horizontal range.
  for (int i = 0; i < 120; ++i) text += "她把 *信* 折好，雨夜里 **旧伞** 靠在门边，The rain kept falling. 她把 *信* 折好，雨夜里 **旧伞** 靠在门边。\n\n";
  input->set_text(text);
  QApplication::processEvents();
  QPlainTextEdit* plain = input->plain_editor();
  QTextCursor at(plain->document()->findBlockByNumber(160));
  at.setPosition(at.position() + 3);
  plain->setTextCursor(at);
  QApplication::processEvents();
  ASSERT_EQ(plain->document()->findBlockByNumber(161).layout()->lineCount(), 0);
  // The keys fit on the paragraph's last line, so its height stays.
  constexpr int kKeys = 4;
  const QTextLayout* lines = at.block().layout();
  const QTextLine last = lines->lineAt(lines->lineCount() - 1);
  ASSERT_GT(lines->lineCount(), 1);
  ASSERT_LT(last.naturalTextWidth() + kKeys * QFontMetricsF(plain->font()).horizontalAdvance(QString::fromUtf8("字")), last.width() - 4);

  struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } painted;
  plain->viewport()->installEventFilter(&painted);
  for (int i = 0; i < kKeys; ++i) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("字"));
    QApplication::sendEvent(plain, &press);
    QApplication::processEvents();
  }
  plain->viewport()->removeEventFilter(&painted);
  // Each line's text sits at the bottom of its slot: the paragraph ends where its last line does.
  const QTextBlock typed = plain->textCursor().block();
  QTextCursor end(typed);
  end.movePosition(QTextCursor::EndOfBlock);
  const int bottom = plain->cursorRect(end).bottom();
  const int height = static_cast<int>(plain->document()->documentLayout()->blockBoundingRect(typed).height());
  const QRect paragraph = QRect(0, bottom - height, plain->viewport()->width(), height).adjusted(-1, -2, 1, 2);
  EXPECT_FALSE(painted.region.isEmpty());
  EXPECT_TRUE(paragraph.contains(painted.region.boundingRect())) << painted.region.boundingRect().y() << "+" << painted.region.boundingRect().height()
                                                                 << " outside " << paragraph.y() << "+" << paragraph.height();
  // Nothing else on screen changed: the window shows what a fresh paint of the editor draws.
  const auto* shown = dynamic_cast<QImage*>(input->backingStore()->paintDevice());
  ASSERT_NE(shown, nullptr);
  const QRect area(plain->viewport()->mapTo(input.get(), QPoint(0, 0)), plain->viewport()->size());
  plain->setCursorWidth(0);
  QApplication::processEvents();
  EXPECT_EQ(shown->copy(area).convertToFormat(QImage::Format_RGB32), plain->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace tsm_studio_test
