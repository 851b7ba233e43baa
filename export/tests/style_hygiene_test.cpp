/*
 * Runs Typst style text through screen_style and compares the verdict with the exact message a
 * user would read. outcome folds the status into one string, "ok" or the refusal, so a single
 * table covers both. Separate tests cover quotation marks that could hide a call, the byte limit,
 * and the helpers that find a word and quote a line.
 */
#include <gtest/gtest.h>

#include "export/style_hygiene.h"

using namespace exporter::style_hygiene;

namespace {

std::string outcome(std::string_view style) {
  tessomar_common::Status st = screen_style(style);
  return st ? "ok" : st.error().message();
}

const std::string kUnclosed = "样式里有没闭合的注释、字符串或反引号——先补全再试";
const std::string kNoSet = "这段内容不像 typst 样式（注释和反引号之外，一条 `#set` 规则都没有）";

}  // namespace

TEST(StyleScreening, Table) {
  const std::string set = "#set text(size: 11pt)\n";
  // Words count whole and in any letter case: "thread" and "reader" pass, sys.READ does not. For
  // multiplication the right-hand factor decides, so 2 * 10000 is refused while 2 * 1000 and 10000
  // * 2 pass. An unclosed string is reported even when it contains "read".
  struct Case {
    std::string style;
    std::string want;
  } cases[] = {
      {" \n\t ", "样式内容是空的"},
      {set, "ok"},
      {"// #set text(size: 1pt)\n#show heading: strong", kNoSet},
      {"#show raw: set text(font: \"x\")", kNoSet},
      {"#let a = \"#set\"\n/* #set */ `#set`", kNoSet},
      {set + "#set text(font: \"Reader Sans\")\n#let f = read(\"/etc/passwd\")",
       "第 3 行用了文件读取（read）：#let f = read(\"/etc/passwd\")\n"
       "从网上抄来的样式带它，会把你本机的文件内容嵌进导出的 PDF——删掉这一行。"},
      {set + "#set text(font: \"read\")", "ok"},
      {set + "thread already reader", "ok"},
      {set + "#let x = sys.READ", "第 2 行用了文件读取（read）：#let x = sys.READ\n"
                                  "从网上抄来的样式带它，会把你本机的文件内容嵌进导出的 PDF——删掉这一行。"},
      {set + "#import \"a.typ\": *", "第 2 行用了模块导入（import）：#import \"a.typ\": *\n"
                                      "砚舟不加载样式之外的文件——把要用的规则直接抄进这一栏。"},
      {set + "#include \"a.typ\"", "第 2 行用了文件包含（include）：#include \"a.typ\"\n"
                                   "砚舟不加载样式之外的文件——把要用的内容直接抄进这一栏。"},
      {set + "#for i in range(3) [x]",
       "第 2 行有循环（while / for）：#for i in range(3) [x]\n排版样式用不上循环，而无界循环会让导出卡住——删掉这一行。"},
      {set + "#let y = for(3)", "ok"},
      {set + "#while(true) {}",
       "第 2 行有循环（while / for）：#while(true) {}\n排版样式用不上循环，而无界循环会让导出卡住——删掉这一行。"},
      {set + "#let n = 2 * 10000", "第 2 行有大数乘法：#let n = 2 * 10000\n它会把内存吃光——把倍数改小，或者删掉这一行。"},
      {set + "#let n = 2 * 1000", "ok"},
      {set + "#let n = 10000 * 2", "ok"},
      {set + "#set text(font: \"abc", kUnclosed},
      {set + "#set text(font: \"abc read", kUnclosed},
      {set + "/* open", kUnclosed},
      {set + "// line comment at the end", "ok"},
      {set + "#let s = \"a\\\"b\"", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.style), c.want) << c.style;
}

TEST(StyleScreening, QuotesInMarkupHideNothing) {
  // In markup a quotation mark is text, so it cannot open a "string" that hides the call after it.
  const std::string cases[] = {
      "#set text(size: 11pt)\n#[ \" ]\n#read(\"/etc/passwd\")\n#[ \" ]",
      "#set text(size: 11pt)\n\" \n#read(\"/etc/passwd\")\n\"",
      "#set text(size: 11pt)\n#x \" #read(\"/etc/passwd\") \"",
      "#set text(size: 11pt)\nhttps://a/* #read(\"x\") */",
  };
  for (const std::string& style : cases) EXPECT_NE(outcome(style).find("文件读取（read）"), std::string::npos) << style;
}

TEST(StyleScreening, LengthLimitAndLineHelpers) {
  // The rule with its newline is 22 bytes, so the filler brings the text to exactly 32768.
  std::string exact = "#set text(size: 11pt)\n" + std::string(32768 - 22, 'a');
  ASSERT_EQ(exact.size(), 32768u);
  // Outer white space is trimmed before measuring, so these three extra bytes do not count.
  EXPECT_EQ(outcome("  " + exact + "\n"), "ok");
  std::string over = outcome(exact + "b");
  EXPECT_EQ(over.rfind("样式太长：32769 字节，上限 32768。\n这一栏要的是**版式规则**", 0), 0u) << over;

  std::string long_line(100, 'x');
  // Lines count from 1; the quote loses its indent and carriage return before being cut to 60
  // characters.
  EXPECT_EQ(nth_line("a\n  " + long_line + "  \r\nc", 2), std::string(60, 'x') + "…");
  EXPECT_EQ(nth_line("a\nb", 3), "");
  EXPECT_EQ(word_hit_at("x #repeat", "#repeat"), 2u);
  // The # begins a word by itself, so the letter before it does not prevent the hit.
  EXPECT_EQ(word_hit_at("a#repeat", "#repeat"), 1u);
  EXPECT_EQ(word_hit_at("reader", "read"), std::nullopt);
  // Offsets are in bytes: the Chinese character takes three in UTF-8, and it does not join the
  // word after it.
  EXPECT_EQ(word_hit_at("读read", "read"), 3u);
}
