/*
 * Checks how a card's text is divided: which lines open a fence or a heading, which sections they
 * give, and which sentence, paragraph or whole card a copy at a given position takes. The line
 * tests cover rules that the section table then combines, since a heading inside a fence must not
 * count. Section offsets are bytes from the start of the body, while copy positions are
 * characters, so the two differ in text that is not ASCII.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "project/copy_scope.h"
#include "project/outline.h"

using namespace tessomar_project;
using outline::Section;

TEST(Outline, FenceAndHeadingLines) {
  using outline::Fence;
  // Up to three spaces may come before the marks. The run's length is kept because a shorter run
  // cannot close the fence.
  struct FenceCase {
    const char* line;
    std::optional<Fence> want;
  } fences[] = {
      {"```", Fence{'`', 3}},       {"   ~~~~ python", Fence{'~', 4}}, {"````x```", Fence{'`', 4}},
      {"``", std::nullopt},         {"    ```", std::nullopt},         {"\t```", std::nullopt},
      {"   ", std::nullopt},        {"", std::nullopt},                {"~~", std::nullopt},
  };
  for (const FenceCase& c : fences) EXPECT_EQ(outline::fence_of(c.line), c.want) << c.line;

  using book::AtxHeading;
  // One to six marks must be followed by a space, a tab or the end of the line; closing marks and
  // trailing spaces stay in the text.
  struct HeadingCase {
    const char* line;
    std::optional<AtxHeading> want;
  } headings[] = {
      {"# 一", AtxHeading{1, "一"}},
      {"#", AtxHeading{1, ""}},
      {"   ###\t  标题 ##  ", AtxHeading{3, "标题 ##  "}},
      {"###### 六", AtxHeading{6, "六"}},
      {"#标签", std::nullopt},
      {"####### 七", std::nullopt},
      {"    # 缩进四格", std::nullopt},
      {"\t# 制表", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const HeadingCase& c : headings) EXPECT_EQ(book::atx_heading(c.line), c.want) << c.line;
}

TEST(Outline, Table) {
  const std::string md = "# 一\n正文\n## 二\r\n\n## 三 ##\n";
  // "# 一\n" takes 6 bytes and "正文\n" 7, so the second heading starts at 13; its 8 bytes and an
  // empty line put the third at 22.
  const std::vector<Section> md_outline = {{"一", 1, 0}, {"二", 2, 13}, {"三 ##", 2, 22}};
  // In the fence row neither "```" nor "~~~" closes the block opened by "~~~~"; "~~~~~" does, and
  // the heading after it starts at byte 57. A lone mark is an untitled heading in Markdown but
  // none in Typst.
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string_view> format;
    std::vector<Section> want;
  } cases[] = {
      {"markdown", md, "md", md_outline},
      {"markdown by its long name", md, "markdown", md_outline},
      {"plain text has none", md, "txt", {}},
      {"upper case format has none", md, "MD", {}},
      {"no format has none", md, std::nullopt, {}},
      {"headings in fences skipped", "```\n# 不算\n```\n~~~~\n# 不算\n~~~\n```\n# 还不算\n~~~~~\n# 算\n", "md",
       {{"算", 1, 57}}},
      {"byte-order mark", "\xEF\xBB\xBF# 开头\n", "md", {{"开头", 1, 0}}},
      {"lone mark and closing marks", "#\n#标签\n####### 七\n    # 缩进\n", "md", {{"", 1, 0}}},
      {"typst", "= 第一章\n=== 小节 \n=x\n ==  缩进\n=======  七\n==\n```\n= 代码\n```\n", "typ",
       {{"第一章", 1, 0}, {"小节", 3, 12}}},
  };
  for (const Case& c : cases) EXPECT_EQ(outline::sections(c.body, c.format), c.want) << c.name;
}

TEST(CopyScope, LongCardsTakeLinearTime) {
  // A long card with CR LF line ends and fenced blocks: about 800 KB.
  std::string body;
  while (body.size() < 800'000) body += "一句话。Another one. 第三句！\r\n```\r\ncode. more.\r\n```\r\n\r\n";
  // Three characters before the end lies in the line ends after the last fence, so the piece
  // wanted is the last one, the slowest case for a search from the start.
  std::size_t chars = tessomar_common::utf8::count_chars(body);
  auto started = tsm_test::thread_cpu_time();
  copy_scope::Cut cut = copy_scope::cut_by_scope(body, chars - 3, copy_scope::CopyScope::sentence);
  // A search per piece takes many seconds here; a single pass, tens of milliseconds. The bound
  // is the processor time of this thread, so a loaded machine does not move it much.
  EXPECT_LT(tsm_test::thread_cpu_time() - started, std::chrono::milliseconds(3000));
  EXPECT_EQ(cut, (copy_scope::Cut{"```\r\ncode. more.\r\n```", copy_scope::CopyScope::sentence}));
}

// A section runs from its own offset up to the next one's; a position before the first heading
// belongs to none.
TEST(Outline, CurrentSection) {
  const std::vector<Section> three = {{"a", 1, 0}, {"b", 1, 40}, {"c", 1, 90}};
  EXPECT_EQ(outline::section_at(three, 39), 0u);
  EXPECT_EQ(outline::section_at(three, 40), 1u);
  EXPECT_EQ(outline::section_at(three, 500), 2u);
  EXPECT_EQ(outline::section_at({{"a", 1, 10}}, 5), std::nullopt);
  EXPECT_EQ(outline::section_at({}, 5), std::nullopt);
}

TEST(CopyScope, Table) {
  using copy_scope::CopyScope;
  using copy_scope::Cut;
  constexpr CopyScope sentence = CopyScope::sentence, paragraph = CopyScope::paragraph, card = CopyScope::card;
  // Characters: "  " 0-1, "第一段。" 2-5, "\n\n\n" 6-8, "第二段甲。第二段乙。" 9-18, "\n\n" 19-20, "末段" 21-22.
  const std::string body = "  第一段。\n\n\n第二段甲。第二段乙。\n\n末段  ";
  // Characters: "前。" 0-1, "\r\n" 2-3, "```\r\n" 4-8, "a. b.\r\n" 9-15, "```\r\n" 16-20, "后。" 21-22,
  // "再一句！" 23-26.
  const std::string crlf = "前。\r\n```\r\na. b.\r\n```\r\n后。再一句！\r\n";
  // Blank lines belong to the paragraph before them, leading spaces to the first. The returned
  // scope is the one applied: with no position, or only white space, it is card although less was
  // asked for. Stops inside a fenced block end no sentence, so that piece runs on to "后。".
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::size_t> pos;
    CopyScope scope;
    Cut want;
  } cases[] = {
      {"inside the second paragraph", body, 12, paragraph, {"第二段甲。第二段乙。", paragraph}},
      {"in the blank lines after paragraph one", body, 7, paragraph, {"第一段。", paragraph}},
      {"in the leading spaces", body, 0, paragraph, {"第一段。", paragraph}},
      {"past the end", body, 1000, paragraph, {"末段", paragraph}},
      {"second sentence", body, 15, sentence, {"第二段乙。", sentence}},
      {"first sentence of the paragraph", body, 9, sentence, {"第二段甲。", sentence}},
      {"a repeated paragraph is found at its own place", "甲\n\n乙\n\n甲", 5, paragraph, {"乙", paragraph}},
      {"no position", body, std::nullopt, paragraph, {"第一段。\n\n\n第二段甲。第二段乙。\n\n末段", card}},
      {"whole card", body, 12, card, {"第一段。\n\n\n第二段甲。第二段乙。\n\n末段", card}},
      {"white space only", " \n\t ", 0, sentence, {"", card}},
      // Sentence pieces join a fenced block's lines with LF; the copy keeps the card's CR LF.
      {"CR LF card, in a fenced block", crlf, 9, sentence, {"```\r\na. b.\r\n```\r\n后。", sentence}},
      {"CR LF card, after the fence", crlf, 27, sentence, {"再一句！", sentence}},
      {"CR LF card, before the fence", crlf, 1, sentence, {"前。", sentence}},
      // The copy cuts sentences as the split does: closing marks stay, a run of marks is one end.
      {"dialogue, inside the quotation", "“有人吗？”她喊了一声。", 2, sentence, {"“有人吗？”", sentence}},
      {"dialogue, after the quotation", "“有人吗？”她喊了一声。", 7, sentence, {"她喊了一声。", sentence}},
      {"after a run of marks", "你好！！再见。", 5, sentence, {"再见。", sentence}},
  };
  for (const Case& c : cases) EXPECT_EQ(copy_scope::cut_by_scope(c.body, c.pos, c.scope), c.want) << c.name;
}
