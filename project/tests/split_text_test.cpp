/*
 * Checks how a card's text is cut into titled pieces, how a piece is named, and which format the
 * pieces get from the card's path. The work is on strings alone, without a project or a folder.
 * The first test runs a table of bodies through one splitting mode each and compares the whole
 * list of pieces, so a missing, extra or misplaced piece fails its row. The second calls the
 * naming and format functions directly, with values on both sides of their limits. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "project/split_text.h"

using namespace tessomar_project::split;

namespace {

// name is printed when a row fails. want lists the pieces in order, each as its title and then its
// text.
struct Case {
  const char* name;
  SplitMode mode;
  std::string body;
  std::vector<Piece> want;
};

}  // namespace

TEST(SplitText, Table) {
  // Paragraphs break only at truly empty lines: a line holding a space or a carriage return does
  // not count, so 第二段 runs on through both. Any fence mark flips the state, so a ~~~ is closed by
  // ``` and the heading after it splits again. In sentences, the dot in 3.14 is followed by a
  // digit and ends nothing, and text after a closing fence stays with the block.
  const Case cases[] = {
      {"headings with a preface", SplitMode::headings, "序言在前。\n# 一\n一的正文\n## 二\n二的正文\n",
       {{"序言在前。", "序言在前。"}, {"一", "# 一\n一的正文"}, {"二", "## 二\n二的正文"}}},
      {"not headings: no space, seven marks, tab; indented is one", SplitMode::headings,
       "#标签\n####### 七\n#\t制表\n  ## 缩进\n正文",
       {{"标签", "#标签\n####### 七\n#\t制表"}, {"缩进", "## 缩进\n正文"}}},
      {"heading inside a fence does not split", SplitMode::headings, "# 甲\n```\n# 不算\n```\n# 乙\n乙文",
       {{"甲", "# 甲\n```\n# 不算\n```"}, {"乙", "# 乙\n乙文"}}},
      {"fences flip without matching", SplitMode::headings, "# 甲\n~~~\n# 不算\n```\n# 乙",
       {{"甲", "# 甲\n~~~\n# 不算\n```"}, {"乙", "# 乙"}}},
      {"unclosed fence makes later headings inert", SplitMode::headings, "# 甲\n```\n# 乙\n# 丙",
       {{"甲", "# 甲\n```\n# 乙\n# 丙"}}},
      {"one heading and nothing before", SplitMode::headings, "# 唯一\n正文\n", {{"唯一", "# 唯一\n正文"}}},
      {"blank preface is no piece; CRLF lines", SplitMode::headings, "\r\n  \r\n# 甲\r\n甲文\r\n# 乙\r\n",
       {{"甲", "# 甲\n甲文"}, {"乙", "# 乙"}}},
      {"paragraphs at exact blank lines", SplitMode::paragraphs, "\n\n第一段\n续行\n\n第二段\n \n同段\r\n\r\n同段二\n\n\n\n",
       {{"第一段", "第一段\n续行"}, {"第二段", "第二段\n \n同段\r\n\r\n同段二"}}},
      {"single paragraph", SplitMode::paragraphs, "只有一段。\n", {{"只有一段。", "只有一段。"}}},
      {"a run of full-width marks is one end", SplitMode::sentences, "你好！！再见？！走吧。。",
       {{"你好！！", "你好！！"}, {"再见？！", "再见？！"}, {"走吧。。", "走吧。。"}}},
      {"closing marks stay with their sentence", SplitMode::sentences, "他说：“好。”然后走了。",
       {{"他说：“好。”", "他说：“好。”"}, {"然后走了。", "然后走了。"}}},
      {"dialogue: a question in quotes, then who said it", SplitMode::sentences, "“有人吗？”她喊了一声。",
       {{"“有人吗？”", "“有人吗？”"}, {"她喊了一声。", "她喊了一声。"}}},
      {"several closing marks, corner brackets and parentheses", SplitMode::sentences, "「『走！』」（真的。）》完。",
       {{"「『走！』」", "「『走！』」"}, {"（真的。）》", "（真的。）》"}, {"完。", "完。"}}},
      {"an ellipsis pauses inside a sentence, ends one before white space", SplitMode::sentences,
       "我……我不知道。她说……\n“算了……”他走了。",
       {{"我……我不知道。", "我……我不知道。"}, {"她说……", "她说……"}, {"“算了……”他走了。", "“算了……”他走了。"}}},
      {"an ellipsis then a full stop is one end", SplitMode::sentences, "等等……。好", {{"等等……。", "等等……。"}, {"好", "好"}}},
      {"ASCII runs and closing quotes", SplitMode::sentences, "He asked \"Why?!\" Then left. (Really.) Ok",
       {{"He asked \"Why?!\"", "He asked \"Why?!\""}, {"Then left.", "Then left."}, {"(Really.)", "(Really.)"}, {"Ok", "Ok"}}},
      {"ASCII marks only before white space or at line end", SplitMode::sentences, "Pi is 3.14 ok. Yes!\nWhy?",
       {{"Pi is 3.14 ok.", "Pi is 3.14 ok."}, {"Yes!", "Yes!"}, {"Why?", "Why?"}}},
      {"ideographic space after a stop", SplitMode::sentences, "Go.\u3000Now", {{"Go.", "Go."}, {"Now", "Now"}}},
      {"a piece never crosses a line", SplitMode::sentences, "第一行没有句号\n第二行也没有",
       {{"第一行没有句号", "第一行没有句号"}, {"第二行也没有", "第二行也没有"}}},
      {"fenced block stays whole", SplitMode::sentences, "前。\n```\na. b. c。\n```\n后。",
       {{"前。", "前。"}, {"```", "```\na. b. c。\n```\n后。"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces(c.body, c.mode), c.want) << c.name;
}

// Heading pieces use their title alone, so the index 3 does not show. The other modes put the
// index in front, padded to at least two digits: 1 gives 01, while 100 keeps all three.
TEST(SplitText, PieceNamesAndFormats) {
  EXPECT_EQ(piece_name(SplitMode::headings, 3, "第三章"), "第三章");
  EXPECT_EQ(piece_name(SplitMode::paragraphs, 1, "开头"), "01 开头");
  EXPECT_EQ(piece_name(SplitMode::sentences, 99, "x"), "99 x");
  EXPECT_EQ(piece_name(SplitMode::sentences, 100, "x"), "100 x");

  // The ending is compared without regard to case, and a path without one counts as md. Typst is
  // an error rather than a fallback to md, so such a card is never cut as if it were Markdown.
  EXPECT_EQ(*split_format("卷一/草稿.txt"), "txt");
  EXPECT_EQ(*split_format("草稿.MD"), "md");
  EXPECT_EQ(*split_format("无扩展名"), "md");
  tessomar_common::Result<std::string> typ = split_format("排版.typ");
  ASSERT_FALSE(typ);
  EXPECT_EQ(typ.error().message(), "Typst 卡还不能拆分——它的结构是你自己写的，砚舟不替你猜该在哪儿断开。");
}
