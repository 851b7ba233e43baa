/*
 * Checks that splitting a text at its `---` lines yields the raw front matter, a summary and count
 * of its keys, and the remaining body.
 */
#include "desktop/editor/front_matter.h"

#include <gtest/gtest.h>

namespace tessomar_desktop::editor {
namespace {

TEST(FrontMatter, SplitsByTheDelimiterLines) {
  struct Case {
    const char* text;
    bool found;
    const char* raw;
    // Keys joined with "、". Lines that start with a space, tab or dash, or lack a colon, add none,
    // so the five-line `url` case counts 1.
    const char* summary;
    std::size_t count;
    const char* body;
  };
  const Case cases[] = {
      {"---\ntitle: 雨夜\ntags:\n  - 散文\n---\n正文\n", true, "title: 雨夜\ntags:\n  - 散文\n", "title、tags", 2, "正文\n"},
      {"---\n---\n正文", true, "", "", 0, "正文"},
      {"---  \r\nname: a\r\n---\t\r\nbody", true, "name: a\r\n", "name", 1, "body"},
      {" ---\na: 1\n---\n", false, "", "", 0, " ---\na: 1\n---\n"},
      {"---\na: 1\n正文", false, "", "", 0, "---\na: 1\n正文"},
      {"---\n\tx: 1\n- y: 2\nno colon\n : blank\nurl: https://a.b\n---\n", true,
       "\tx: 1\n- y: 2\nno colon\n : blank\nurl: https://a.b\n", "url", 1, ""},
      {"---\na: 1\n---", true, "a: 1\n", "a", 1, ""},
      {"---", false, "", "", 0, "---"},
  };
  for (const Case& c : cases) {
    const FrontMatterSplit split = split_front_matter(c.text);
    // A mismatch ends the test here, since the checks below dereference `front`.
    ASSERT_EQ(split.front.has_value(), c.found) << c.text;
    // Checked before the skip: without front matter the body must be the whole text.
    EXPECT_EQ(split.body, c.body) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(split.front->raw, c.raw) << c.text;
    EXPECT_EQ(split.front->summary, c.summary) << c.text;
    EXPECT_EQ(split.front->count, c.count) << c.text;
  }
}

TEST(FrontMatter, RawBlockAndBodyRebuildTheTextByteForByte) {
  const std::string text = "---\r\ntitle: 雨夜 \r\n  - x\r\n---\r\n# 正文\r\n";
  const FrontMatterSplit split = split_front_matter(text);
  ASSERT_TRUE(split.front);
  // Neither part holds the delimiter lines, so they are put back with their `\r\n`.
  EXPECT_EQ("---\r\n" + std::string(split.front->raw) + "---\r\n" + std::string(split.body), text);
}

}  // namespace
}  // namespace tessomar_desktop::editor
