// Markdown lowered to Typst: each block and inline kind, the escapes, footnotes, math and the tidy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "export/lower.h"
#include "export/tests/neighbours.h"

namespace exporter {
namespace {

std::string lowered(std::string_view body) {
  LoweringLedger ledger;
  return lower_body_into(body, ledger);
}

struct Case {
  const char* markdown;
  const char* typst;
};

void expect_table(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(lowered(c->markdown), c->typst) << c->markdown;
}

TEST(Lowering, BlocksAndInlines) {
  const Case cases[] = {
      {"", ""},
      {"\n\n\n", ""},
      {"[^a]: only a note", ""},
      {"**bold** and *it*", "#strong[bold]; and #emph[it];"},
      {"~~gone~~ `co\"de`", "#strike[gone]; #raw(\"co\\\"de\")"},
      {"## Title", "== Title"},
      {"###### Six\n\nText", "====== Six\n\nText"},
      {"\u3000\u3000缩进", "#{ set par(first-line-indent: 0pt); [\u3000\u3000缩进] }"},
      {"a  \nb\\\nc", "#{ set par(first-line-indent: 0pt); [a#linebreak()\nb#linebreak()\nc] }"},
      {"```Python \nx\\y*\n```", "#raw(\"x\\\\y*\\n\", block: true, lang: \"python\")"},
      {"```py3\na\n```\n\n```rust ignore\nb\n```", "#raw(\"a\\n\", block: true)\n\n#raw(\"b\\n\", block: true)"},
      {"    indented", "#raw(\"indented\\n\", block: true)"},
      {"- a\n  - b\n    - c\n- d", "- a\n  - b\n    - c\n\n- d"},
      {"5. five\n6. six", "+ five\n+ six"},
      {"- [ ] todo\n- [x] done", "- ☐ todo\n- ☑ done"},
      {"| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |",
       "#table(\n  columns: 2,\n  align: (left, center),\n  stroke: 0.5pt + luma(200),\n  table.header([a], [b]),\n"
       "  [1],\n  [2],\n  [3],\n  [],\n)"},
      {"> quote", "#quote(block: true)[quote\n\n]"},
      {"---", "#line(length: 100%)"},
      // Raw HTML shows its text without the tags, as a browser shows it.
      {"<div>\nhtml\n</div>\n\ninline <b>x</b>", "html\n\ninline x"},
      {"<del>\n*foo*\n</del>", "\\*foo\\*"},
      {"<table><tr><td>\nfoo\n</td></tr></table>", "foo"},
      {"<a href=\"foo\">\n*bar*\n</a>", "\\*bar\\*"},
      // Except the tags GitHub's tag filter disallows: a GFM reader shows them as text.
      {"x\n\n<!-- comment -->\n\n<script>\nalert(1)\n</script>", "x\n\n\\<script\\> alert(1) \\</script\\>"},
      {"This is <xmp> not okay <b>x</b> </TITLE >", "This is \\<xmp\\> not okay x \\</TITLE \\>"},
      // A formula in a table cell is kept with the cell.
      {"|a|\n|-|\n|$x$|",
       "#table(\n  columns: 1,\n  align: (left),\n  stroke: 0.5pt + luma(200),\n  table.header([a]),\n  [#box[$x$];],\n)"},
      {"[x](#title) ![alt](p.png \"t\") [y](https://e.org/a?b#c) []()",
       "#text[x]; 〔图：alt〕 #link(\"https://e.org/a?b#c\")[y]; #text[];"},
      {"![](p.png) ![ *猫* ](q.png)", "〔图〕 〔图：猫〕"},
      {"[f](</tmp/a b.md>)", "#link(\"file:///tmp/a%20b.md\")[f];"},
      {"a\nb", "a b"},
      // A line break between characters written without spaces is none, through emphasis too.
      {"。\n甲\n乙丙丁 **甲**\n*乙*", "。甲乙丙丁 #strong[甲];#emph[乙];"},
      {"中\nx 甲\n`乙` 한국\n어 甲\n![图](p.png)", "中x 甲#raw(\"乙\") 한국 어 甲〔图：图〕"},
      {"one\n\n\n\n\ntwo", "one\n\ntwo"},
  };
  expect_table(std::begin(cases), std::end(cases));
}

TEST(Lowering, TextSaysWhatTheAuthorWrote) {
  const Case cases[] = {
      {"#hash $d *s a < b > c @a [b] \\\\ _u `t ~n", "\\#hash \\$d \\*s a \\< b \\> c \\@a \\[b\\] \\\\ \\_u \\`t \\~n"},
      // What would open a list item, heading or term where Typst sees a line start: after a line
      // feed, at the start of content, after a list or heading marker.
      {"\\-x\n\n\\+y\n\n\\=z\n\n\\/w", "\\-x\n\n\\+y\n\n\\=z\n\n\\/w"},
      {"**- a** **/ e** *1. x*", "#strong[\\- a]; #strong[\\/ e]; #emph[1\\. x];"},
      {"# - x\n\n- \\- y\n\n> \\+ z", "= \\- x\n\n- \\- y\n\n#quote(block: true)[\\+ z\n\n]"},
      // A comment would drop the rest of the line.
      {"a // b http://x.org", "a /\\/ b http:/\\/x.org"},
      // Shorthands would change the author's characters.
      {"a--b c---d e...f What-? -1", "a-\\-b c-\\-\\-d e.\\.\\.f What-\\? \\-1"},
      // Digits and a full stop at a line start would be a numbered item.
      {"2024\\. 是个好年", "2024\\. 是个好年"},
      {"第一行  \n2024\\. 是个好年", "#{ set par(first-line-indent: 0pt); [第一行#linebreak()\n2024\\. 是个好年] }"},
      {"3.14 is pi", "3\\.14 is pi"},
      {"v2.0 and 1.5", "v2.0 and 1.5"},
  };
  expect_table(std::begin(cases), std::end(cases));
}

TEST(Lowering, Math) {
  const std::string long_inline = "\\" + std::string(70, 'q');
  const std::string long_display = "\\" + std::string(90, 'q');
  const Case cases[] = {
      {"a $x^2$ b", "a #box[$x^2$]; b"},
      {"$$\\frac{a}{b}$$", "$ frac(a, b) $"},
      {"$5 and $6", "\\$5 and \\$6"},
      // Not mathematics: an unescaped "#", a leading script, Chinese mixed into a word.
      {"$#x$ $^2$ $中文ab$ $中 x$", "\\$\\#x\\$ #box[$\"\"^2$]; \\$中文ab\\$ #box[$中 x$];"},
      {"$$#x$$", "\\$\\$ \\#x \\$\\$"},
      {"$\\frac1$", "#text(fill: rgb(\"#999999\"), size: 0.9em, style: \"italic\")[〔公式: \\\\frac1〕]"},
      {"$a // b$", "#box[$a \\/\\/ b$];"},
      // A fence of the language "math" is a display formula; "maths" is code.
      {"```math\n\\frac{a}{b}\n```\n\n```maths\nx\n```", "$ frac(a, b) $\n\n#raw(\"x\\n\", block: true)"},
  };
  expect_table(std::begin(cases), std::end(cases));
  // The ledger names the formulas written as placeholders, a footnote's among them.
  LoweringLedger ledger;
  lower_body_into("$\\frac1$ and $x$ [^a]\n\n[^a]: $$\\foo$$", ledger);
  EXPECT_EQ(ledger.unrendered_formulas, (std::vector<std::string>{"\\frac1", "\\foo"}));
  LoweringLedger fenced;
  lower_body_into("```math\n\\foo\n```", fenced);
  EXPECT_EQ(fenced.unrendered_formulas, std::vector<std::string>{"\\foo"});
  EXPECT_EQ(lowered("$" + long_inline + "$"), "#text(fill: rgb(\"#999999\"), size: 0.9em, style: \"italic\")[〔公式: \\\\" +
                                                  std::string(59, 'q') + "…〕]");
  EXPECT_EQ(lowered("$$" + long_display + "$$"),
            "#block(width: 100%, fill: rgb(\"#f5f5f5\"), stroke: 0.5pt + rgb(\"#cccccc\"), inset: 0.6em, radius: 2pt)"
            "[#align(center)[#text(fill: rgb(\"#999999\"), size: 0.9em)[公式渲染失败：\\\\" +
                std::string(79, 'q') + "…]]]");
}

TEST(Lowering, MarksThatMayNotStartALineStayWithTheInlineObjectBefore) {
  // A word joiner between the object and a mark Typst would otherwise let start a line; none where
  // Typst keeps the mark itself, after text, or after a break.
  const Case cases[] = {
      {"月$x^2$；后", "月#box[$x^2$];#sym.wj;；后"},
      {"`c`：后 [链接](https://e.org)……后 ![图](p.png)·后", "#raw(\"c\")#sym.wj;：后 #link(\"https://e.org\")[链接];#sym.wj;……后 〔图：图〕#sym.wj;·后"},
      {"注[^1]々后\n\n[^1]: 注释。", "注#footnote[注释。];#sym.wj;々后"},
      {"$x$，后 **$x$**%后 月；后 $x$\n；后", "#box[$x$];，后 #strong[#box[$x$];];#sym.wj;%后 月；后 #box[$x$];#sym.wj;；后"},
  };
  expect_table(std::begin(cases), std::end(cases));
}

// A line break of the source is no space where the text on either side of it is Chinese, a
// Chinese mark included ("“" and "——" beside a Chinese character are Chinese marks), whatever
// stands there: text, a formula, code, emphasis or a link; and a space where both sides are Latin
// letters, digits, formulas or code. East Asian text joins its lines.
TEST(Lowering, ALineBreakIsASpaceOnlyWhereTheTextOnBothSidesHasSpaces) {
  const std::vector<neighbours::Piece> pieces = neighbours::pieces();
  for (const neighbours::Piece& l : pieces) {
    for (const neighbours::Piece& r : pieces) {
      const bool joins = l.chinese || r.chinese;
      const std::string expected = !joins                       ? lowered(l.left + " " + r.right)
                                   : l.delimited && r.delimited ? lowered(l.left) + lowered(r.right)
                                                                : lowered(l.left + r.right);
      EXPECT_EQ(lowered(l.left + "\n" + r.right), expected) << l.left << " | " << r.right;
    }
  }
  EXPECT_EQ(lowered("\u5979\u8bf4\uff1a\n\u201c\u6211\u4eec\u8d70\u5427\u3002\u201d\n\u4ed6\u70b9\u70b9\u5934\u2014\u2014\n"
                    "\u6ca1\u8bf4\u8bdd\u2026\u2026\n\u7136\u540e"),
            "\u5979\u8bf4\uff1a\u201c\u6211\u4eec\u8d70\u5427\u3002\u201d\u4ed6\u70b9\u70b9\u5934\u2014\u2014\u6ca1\u8bf4\u8bdd\u2026\u2026\u7136\u540e");
  // Korean puts spaces between its words; quotation marks in English text are English.
  EXPECT_EQ(lowered("\ud55c\uad6d\n\uc5b4 said \u201chi\u201d\nand \u201c$x$\u201d\nthen"),
            "\ud55c\uad6d \uc5b4 said \u201chi\u201d and \u201c#box[$x$];\u201d then");
}

// Shared marks that are Chinese by their neighbours in the paragraph, but with an object,
// emphasis or a link between them and the nearest Chinese character, carry a zero-width Chinese
// context for the preamble's rule; those with a Chinese character beside them, and English ones,
// none.
TEST(Lowering, ChineseMarksBesideAnObjectCarryTheirChineseContext) {
  const Case cases[] = {
      {"\u4ed6\u8bf4\u201c$a+b$\u201d", "\u4ed6\u8bf4\u201c#box[$a+b$];\\u{FEFF}\u201d"},
      {"\u201c**\u5f3a\u8c03**\u201d", "\u201c\\u{FEFF}#strong[\u5f3a\u8c03];\\u{FEFF}\u201d"},
      {"\u201c[\u94fe\u63a5](https://e.org)\u201d", "\u201c\\u{FEFF}#link(\"https://e.org\")[\u94fe\u63a5];\\u{FEFF}\u201d"},
      {"$x$\u2026\u2026$y$", "#box[$x$];#sym.wj;\u2026\u2026#box[$y$];"},
      {"\u2018$x$\u2019\u548c\u2018$y$\u2019",
       "\u2018\\u{FEFF}#box[$x$];\u2019\u548c\u2018#box[$y$];\\u{FEFF}\u2019"},
      {"`c`\u201d\u3002", "#raw(\"c\")\u201d\u3002"},
      {"He said \u201c$x$\u201d and \u201c**so**\u201d.", "He said \u201c#box[$x$];\u201d and \u201c#strong[so];\u201d."},
  };
  expect_table(std::begin(cases), std::end(cases));
}

TEST(Lowering, FootnotesKeepEveryWord) {
  const std::string again = "#super[#context numbering(\"1\", state(\"tsm-footnote:n\").get())];";
  const std::string numbered = "#context state(\"tsm-footnote:n\").update(counter(footnote).get().first() + 1)";
  struct Owned {
    std::string markdown;
    std::string typst;
  };
  const Owned cases[] = {
      {"N[^n]\n\n[^n]: note *x* `c`", "N#footnote[note #emph[x]; #raw(\"c\")];"},
      // Labels match exactly: a reference in another case, or to nothing, stays as written.
      {"T[^A] and [^missing]\n\n[^a]: x", "T\\[^A\\] and \\[^missing\\]"},
      // A footnote keeps its blocks and its math; a heading in it is bold text.
      {"N[^n]\n\n[^n]: text $m$ more\n    - item\n\n    > q\n\n    # H",
       "N#footnote[text #box[$m$]; more\n\n- item\n\n#quote(block: true)[q\n\n]\n\n#strong[H]];"},
      {"引[^a]\n\n[^a]:\n    > 引用里的话", "引#footnote[#quote(block: true)[引用里的话\n\n]];"},
      {"- a[^n]\n\n  [^n]: in a list", "- a#footnote[in a list];"},
      // A footnote referenced again is written once; the later references show its number.
      {"a[^n] b[^n]\n\n[^n]: once", "a" + numbered + "#footnote[once]; b" + again},
      // A reference inside a footnote opens the footnote it names there, and one that names the
      // footnote it stands in shows that footnote's number.
      {"a[^n]\n\n[^n]: one[^m] self[^n]\n\n[^m]: two", "a" + numbered + "#footnote[one#footnote[two]; self" + again + "];"},
  };
  for (const Owned& c : cases) EXPECT_EQ(lowered(c.markdown), c.typst) << c.markdown;
}

TEST(Lowering, FilledLedger) {
  LoweringLedger ledger;
  ledger.anchors = linked_heading_anchors("# Intro\n\n# Intro\n\n# Other\n\n[a](#intro) [b](#Intro-1)", "p-");
  ledger.image_files = {{"a.png", "img/a.png"}};
  EXPECT_EQ(lower_body_into("# Intro\n\n# Intro\n\n# Other\n\n[a](#intro) [b](#Intro-1)\n\n![x](a.png?v=2)\n\nsee ![y](a.png#f)",
                            ledger),
            "= Intro #label(\"p-intro\")\n\n= Intro #label(\"p-intro-1\")\n\n= Other\n\n"
            "#link(label(\"p-intro\"))[a]; #link(label(\"p-intro-1\"))[b];\n\n"
            "#figure(image(\"img/a.png\", width: 78%))\n\nsee #box(image(\"img/a.png\", height: 1.2em))");
  EXPECT_EQ(ledger.anchors.next_heading, 3u);
}

TEST(Lowering, SharedFootnotesReplaceTheBodysOwn) {
  LoweringLedger ledger;
  ledger.shared_footnotes = {{"n", "[^n]: first[^m]\n"}, {"N", "[^N]: second\n"}, {"m", "[^m]: nested\n"}};
  // The body's own definition goes; the shared one with the same label and text takes its place.
  EXPECT_EQ(lower_body_into("Text[^N].\n\n[^N]: second\n", ledger), "Text#footnote[second];.");
  // Without a definition of its own the first shared one of that label serves, and the ones it
  // references come along.
  EXPECT_EQ(lower_body_into("Text[^n].", ledger), "Text#footnote[first#footnote[nested];];.");
  EXPECT_EQ(lower_body_into("No references.\n\n[^n]: own\n", ledger), "No references.");
}

TEST(Lowering, LosslessKeepsWhatAPageLeavesOut) {
  LoweringLedger ledger;
  ledger.lossless = true;
  const Case cases[] = {
      {"<div>\nhtml\n</div>\n\ninline <b>x</b>", "\\<div\\>\nhtml\n\\</div\\>\n\ninline \\<b\\>x\\</b\\>"},
      {"![猫 *a*](cat.png \"t\")", "!\\[猫 a\\](cat.png \"t\")"},
      {"T[^A] and [^missing]\n\n[^a]: x", "T\\[^A\\] and \\[^missing\\]"},
      {"N[^n]\n\n[^n]: text $m$\n    - item\n\n    ```\n    code\n    ```",
       "N#footnote[text #box[$m$];\n\n- item\n\n#raw(\"code\\n\", block: true)];"},
  };
  for (const Case& c : cases) EXPECT_EQ(lower_body_into(c.markdown, ledger), c.typst) << c.markdown;
  const std::string formula = "\\" + std::string(70, 'q');
  EXPECT_NE(lower_body_into("$" + formula + "$", ledger).find(formula.substr(1)), std::string::npos);
}

TEST(Lowering, StaysLinearAndUtf8WhateverTheBodyHolds) {
  auto repeated = [](std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  // Nesting deeper than Typst takes keeps its text and loses its markup.
  const std::string nested[] = {
      repeated("- ", 10000) + "x",
      repeated("1. ", 5000) + "x",
      repeated("> ", 10000) + "x",
      repeated("*", 3000) + "x" + repeated("*", 3000),
      repeated("> - ", 3000) + "x",
      repeated("[^a] ", 2000) + "\n\n[^a]: " + repeated("note ", 2000),
  };
  for (const std::string& body : nested) {
    const std::string typst = lowered(body);
    EXPECT_LE(typst.size(), 16 * body.size()) << body.substr(0, 12);
    EXPECT_NE(typst.find("x"), std::string::npos) << body.substr(0, 12);
  }
  // Bytes that are not UTF-8, and NUL, in a footnote label.
  const std::string broken[] = {
      std::string("a#/\x01\0\0\0\0\0\x01\xe2\xe4$ [^\xffM\n\xf3\xa4\xa1\x92\x92\x92\x92\x92mmmmmmmmmmmm\xff]: 1dad", 47),
      std::string("x[^a\0b]\n\n[^a\0b]: n\xc3", 19),
  };
  for (const std::string& body : broken) EXPECT_TRUE(tessomar_common::utf8::is_valid(lowered(body)));
}

TEST(Lowering, ListsAndQuotesDeeperThanAReaderFollowsAreFlattened) {
  auto nested_list = [](int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += std::string(2 * static_cast<std::size_t>(i), ' ') + "- " + std::to_string(i + 1) + "\n";
    return out;
  };
  auto markers = [](std::string_view typst) {
    std::size_t n = 0;
    for (std::size_t at = typst.find("- "); at != std::string_view::npos; at = typst.find("- ", at + 1)) ++n;
    return n;
  };
  struct Deep {
    std::string markdown;
    bool flattened;
    std::string typst;
  };
  const Deep cases[] = {
      {nested_list(kReadableDepth), false, ""},
      // The ninth and tenth levels stand as items of the eighth.
      {nested_list(kReadableDepth + 2), true,
       "              - 8\n              - 9\n              - 10"},
      {std::string(static_cast<std::size_t>(kReadableDepth) + 1, '>') + " q", true, ""},
      // Levels holding nothing but the next level go: one item, not ten thousand.
      {[] { std::string s; for (int i = 0; i < 10000; ++i) s += "- "; return s + "x"; }(), true, "              - x"},
  };
  for (const Deep& c : cases) {
    LoweringLedger ledger;
    const std::string typst = lower_body_into(c.markdown, ledger);
    EXPECT_EQ(ledger.flattened, c.flattened) << c.markdown.substr(0, 40);
    EXPECT_TRUE(typst.ends_with(c.typst)) << typst;
    EXPECT_LE(markers(typst), static_cast<std::size_t>(kReadableDepth) + 2) << c.markdown.substr(0, 40);
  }
}

TEST(Lowering, PushEscapedIsPushTextOfEsc) {
  const char* before[] = {"", "a\n", "- ", "== ", "x-", "12", "#strong[", "\\[", "a/"};
  const char* texts[] = {"-1 -x --- ... 3.14 2024. a//b /c =d +e -? *#$<>@[\\]_`~", "1. x", "/ term", "\u4e2d-1", "-", ".", "9"};
  for (const char* b : before) {
    for (const char* t : texts) {
      std::string fused = b, apart = b;
      push_escaped(fused, t);
      push_text(apart, esc(t));
      EXPECT_EQ(fused, apart) << "after \"" << b << "\": " << t;
    }
  }
}

TEST(Lowering, HelpersTable) {
  EXPECT_EQ(esc("#$*<>@[\\]_`~ a/b-c"), "\\#\\$\\*\\<\\>\\@\\[\\\\\\]\\_\\`\\~ a/b-c");
  EXPECT_EQ(str_lit("a\"b\\c\nd\re\tf"), "\"a\\\"b\\\\c\\nd\\re\\tf\"");
  EXPECT_EQ(truncate_for_placeholder("一二三", 3), "一二三");
  EXPECT_EQ(truncate_for_placeholder("一二三四", 3), "一二三…");
  EXPECT_TRUE(same_label("Straße", "STRASSE"));
  EXPECT_FALSE(same_label("a", "b"));
  EXPECT_TRUE(looks_like_math("\\#x", "\\#x"));
  EXPECT_FALSE(looks_like_math("\\\\#x", "x"));
  EXPECT_TRUE(looks_like_math("x", "\"中文ab\" x"));
  AnchorCursor anchors;
  EXPECT_EQ(link_opening("  ", anchors), "#text[");
  EXPECT_EQ(link_opening("#nowhere", anchors), "#text[");
  EXPECT_EQ(link_opening("a b.md", anchors), "#link(\"a b.md\")[");
}

}  // namespace
}  // namespace exporter
