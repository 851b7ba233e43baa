#include "desktop/editor/wide_lines.h"

#include <gtest/gtest.h>

namespace tessomar_desktop::editor {
namespace {

TEST(WideLines, BreaksBetweenChineseCharactersGoAndTheRestStay) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      // A paragraph's lines run together, with the indent of the next line.
      {"\u96e8\u4e0b\u4e86\n\u4e00\u591c\u3002\n  \u5929\u4eae\u4e86", "\u96e8\u4e0b\u4e86\u4e00\u591c\u3002\u5929\u4eae\u4e86"},
      {"\u4ed6\u8bf4\uff1a\r\n\u201c\u8d70\u5427\u3002\u201d\n", "\u4ed6\u8bf4\uff1a\u201c\u8d70\u5427\u3002\u201d\n"},
      // English and mixed lines keep their space, as do the quotes between English words.
      {"rain\nfell", "rain\nfell"},
      {"\u96e8\nrain", "\u96e8\nrain"},
      {"\u201crain\u201d\n\u201cfell\u201d", "\u201crain\u201d\n\u201cfell\u201d"},
      // Blank lines, hard breaks, headings, list items, tables and indented first lines stay.
      {"\u96e8\n\n\u591c", "\u96e8\n\n\u591c"},
      {"\u96e8  \n\u591c", "\u96e8  \n\u591c"},
      {"# \u96e8\n\u591c", "# \u96e8\n\u591c"},
      {"\u96e8\n- \u591c", "\u96e8\n- \u591c"},
      {"\u96e8 | \u591c\n\u98ce | \u6708", "\u96e8 | \u591c\n\u98ce | \u6708"},
      {"    \u96e8\n    \u591c", "    \u96e8\n    \u591c"},
      // A line that starts with an ideographic space keeps it and its break.
      {"\u96e8\u3002\n\u3000\u3000\u591c", "\u96e8\u3002\n\u3000\u3000\u591c"},
      // Fenced code stays as written; after the fence closes, paragraphs join again.
      {"```\n\u96e8\n\u591c\n```\n\u98ce\n\u6708", "```\n\u96e8\n\u591c\n```\n\u98ce\u6708"},
      {"~~~~\n\u96e8\n~~~\n\u591c\n~~~~\n\u98ce", "~~~~\n\u96e8\n~~~\n\u591c\n~~~~\n\u98ce"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_wide_lines(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace tessomar_desktop::editor
