// The status line's counts kept from the editor's edits: after every one of many random edits they
// are those of a count of the whole text, and an edit of a long text counts only its own lines.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>

#include "desktop/session/card_list.h"
#include "desktop/views/live_counts.h"
#include "project/outline.h"

namespace tessomar_desktop {
namespace {

namespace outline = tessomar_project::outline;

std::string whole_text(const QTextDocument& document) {
  QString raw = document.toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return raw.toStdString();
}

// The section of the line `block` by the outline of the whole text.
std::optional<std::string> whole_section(const QTextDocument& document, const QTextBlock& block, const std::string& format) {
  const std::string text = whole_text(document);
  const auto sections = outline::sections(text, format);
  QString before = document.toRawText().left(block.position());
  before.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  const auto at = outline::section_at(sections, static_cast<std::size_t>(before.toUtf8().size()));
  if (!at) return std::nullopt;
  return sections[*at].title;
}

TEST(LiveCounts, RandomEditsKeepTheWholeTextsCounts) {
  // Headings, fences that open and close, Chinese, English and mixed prose, line breaks.
  const std::array<const char*, 16> pieces = {
      "# 标题一\n", "## Heading two\n", "```\n", "~~~~\n", "正文，一段中文。", "plain English words ", "\n", "\n\n",
      "= 类型标题\n", "== Typst second\n", "  ", "\t", "混合 mixed 文字", "#no heading", "``", "　全角空格　"};
  for (const std::string format : {"md", "txt", "typ"}) {
    QTextDocument document;
    // A document tells its changes only once it has a layout, as the editor's always has.
    document.documentLayout();
    LiveCounts counts(&document, nullptr);
    counts.set_format(format);
    document.setPlainText(QString::fromUtf8("# 开头\n第一段。\n\n```\n# 代码里\n```\nEnd."));
    std::mt19937 random(115);
    for (int edit = 0; edit < 100; ++edit) {
      QTextCursor cursor(&document);
      const int length = document.characterCount() - 1;
      const int kind = static_cast<int>(random() % 20);
      const int at = length > 0 ? static_cast<int>(random() % static_cast<unsigned>(length + 1)) : 0;
      cursor.setPosition(at);
      if (kind < 13) {
        cursor.insertText(QString::fromUtf8(pieces[random() % pieces.size()]));
      } else if (kind < 19) {
        cursor.setPosition(std::min(length, at + static_cast<int>(random() % 30)), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
      } else {
        document.undo();
      }
      const std::string text = whole_text(document);
      ASSERT_EQ(counts.written(), data::word_count(text)) << format << " edit " << edit << ":\n" << text;
      ASSERT_EQ(counts.has_outline(), !outline::sections(text, format).empty()) << format << " edit " << edit;
      // Lines asked in a walk up and down, as a caret moves.
      for (int ask = 0; ask < 4; ++ask) {
        const QTextBlock block = document.findBlockByNumber(static_cast<int>(random() % static_cast<unsigned>(document.blockCount())));
        ASSERT_EQ(counts.section_at(block), whole_section(document, block, format))
            << format << " edit " << edit << " line " << block.blockNumber() << ":\n" << text;
      }
    }
    EXPECT_EQ(counts.adds_up(), format != "typ");
  }
}

TEST(LiveCounts, AnEditOfALongCardCountsOnlyItsLines) {
  // About 10 MB of Markdown: paragraphs under a heading now and then.
  std::string text;
  for (int i = 0; text.size() < 10'000'000; ++i) {
    if (i % 200 == 0) text += "## 第" + std::to_string(i / 200) + "节\n";
    text += "一段中文的正文，mixed with English words, 还有标点。\n";
  }
  QTextDocument document;
  document.documentLayout();
  LiveCounts counts(&document, nullptr);
  counts.set_format("md");
  document.setPlainText(QString::fromStdString(text));
  const std::size_t before = counts.written();
  const std::uint64_t whole = counts.lines_counted();
  ASSERT_EQ(whole, static_cast<std::uint64_t>(document.blockCount()));

  const QTextBlock middle = document.findBlockByNumber(document.blockCount() / 2);
  QTextCursor cursor(middle);
  cursor.insertText(QStringLiteral("字"));
  EXPECT_EQ(counts.written(), before + 1);
  EXPECT_EQ(counts.lines_counted() - whole, 1u);
  cursor.insertText(QStringLiteral("\n"));
  EXPECT_LE(counts.lines_counted() - whole, 4u);
  const std::uint64_t typed = counts.lines_counted();
  // The section of the caret's line, then of the lines below it one by one, as a caret moves down:
  // asking reads the lines' facts and counts none.
  ASSERT_TRUE(counts.section_at(cursor.block()).has_value());
  for (QTextBlock b = cursor.block(); b.blockNumber() < cursor.block().blockNumber() + 50; b = b.next()) {
    ASSERT_TRUE(counts.section_at(b).has_value());
  }
  EXPECT_EQ(counts.lines_counted(), typed);
  EXPECT_EQ(counts.written(), data::word_count(whole_text(document)));
  // Another card's text put in whole: its own lines are counted, once.
  document.setPlainText(QStringLiteral("另一张卡\n# 标题"));
  EXPECT_EQ(counts.written(), 7u);
  EXPECT_EQ(counts.section_at(document.lastBlock()), std::optional<std::string>("标题"));
}

}  // namespace
}  // namespace tessomar_desktop
