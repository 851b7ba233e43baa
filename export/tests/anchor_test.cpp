// Link targets, anchor names and the anchor cursor.

#include <gtest/gtest.h>

#include "export/anchor.h"

namespace exporter {
namespace {

TEST(LinkTarget, Table) {
  struct Case {
    const char* destination;
    std::optional<std::string> base;
    const char* want;
  };
  // Without a base a relative path stays as written; with one it becomes a percent-encoded file
  // URL. One letter before the colon is a drive, and "1abc:" is no scheme because a scheme cannot
  // start with a digit, so that row is joined to the base as a path. "%", "#" and "?" in a path
  // are encoded, since a bare "#" or "?" would begin a fragment or query.
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"#section", std::nullopt, "#section"},
      {"https://example.com/a b", std::nullopt, "https://example.com/a b"},
      {"mailto:someone@example.com", std::nullopt, "mailto:someone@example.com"},
      {"//host/share", std::nullopt, "//host/share"},
      {"img/a b.png", std::string("/home/me/book"), "file:///home/me/book/img/a%20b.png"},
      {"img/a b.png", std::string("/home/me/book/"), "file:///home/me/book/img/a%20b.png"},
      {"img/a b.png", std::nullopt, "img/a b.png"},
      {"C:\\Users\\me\\a.png", std::nullopt, "file:///C:/Users/me/a.png"},
      {"/tmp/中.png", std::nullopt, "file:///tmp/%E4%B8%AD.png"},
      {"1abc:rest", std::string("/b"), "file:///b/1abc:rest"},
      {"/a%b#c?d", std::nullopt, "file:///a%25b%23c%3Fd"},
  };
  for (const Case& c : cases) EXPECT_EQ(link_target(c.destination, c.base), c.want) << c.destination;
}

TEST(AnchorNames, NormalizeAndDecode) {
  struct Case {
    const char* text;
    const char* normalized;
    const char* named;
  };
  // Each inner space gives its own hyphen, hence "hello--world". The two functions part only where
  // percent escapes decode to valid UTF-8; "%FF" does not, so both give "ff".
  const Case cases[] = {
      {"  Hello  World! ", "hello--world", "hello--world"},
      {"Keep-this_and.drop,that", "keep-this_anddropthat", "keep-this_anddropthat"},
      {"第一章 开始", "第一章-开始", "第一章-开始"},
      {"Ünïcode ΣΑ 123", "ünïcode-σα-123", "ünïcode-σα-123"},
      {"#%E7%AC%AC%E4%B8%80", "e7acace4b880", "第一"},
      {"#100%sure", "100sure", "100sure"},
      {"#%FF", "ff", "ff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_anchor(c.text), c.normalized) << c.text;
    EXPECT_EQ(anchor_name(c.text), c.named) << c.text;
  }
}

TEST(AnchorCursor, HandsOutInOrderAndFindsByName) {
  AnchorCursor empty;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(empty.next_heading_anchor(), std::nullopt);
  // The count goes on past the end of the list.
  EXPECT_EQ(empty.next_heading, 3u);
  EXPECT_EQ(empty.find("#x"), std::nullopt);

  AnchorCursor cursor;
  cursor.heading_anchors = {std::string("intro"), std::nullopt, std::string("第二章")};
  // "plain" points at a heading without an anchor and "gone" past the three headings, so both
  // lookups find nothing.
  cursor.anchor_index = {{"intro", 0}, {"plain", 1}, {"第二章", 2}, {"gone", 7}};
  EXPECT_EQ(cursor.find("#Intro"), "intro");
  EXPECT_EQ(cursor.find("#%E7%AC%AC%E4%BA%8C%E7%AB%A0"), "第二章");
  EXPECT_EQ(cursor.find("#plain"), std::nullopt);
  EXPECT_EQ(cursor.find("#gone"), std::nullopt);
  // The lookups above have not moved the cursor. A heading without an anchor still takes its turn,
  // which keeps the third name with the third heading.
  EXPECT_EQ(cursor.next_heading_anchor(), "intro");
  EXPECT_EQ(cursor.next_heading_anchor(), std::nullopt);
  EXPECT_EQ(cursor.next_heading_anchor(), "第二章");
  EXPECT_EQ(cursor.next_heading_anchor(), std::nullopt);
}

}  // namespace
}  // namespace exporter
