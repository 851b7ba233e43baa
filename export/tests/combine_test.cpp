// Joining card bodies upward into the highest format among them.

#include "export/combine.h"

#include <gtest/gtest.h>

namespace exporter::combine {
namespace {

using F = CardFormat;

TEST(Combine, JoinsUpwardWithTitlesWhereMissing) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    Joined want;
  };
  // The order is plain text, Markdown, Typst, and no parts at all give Markdown. A title is added
  // as a heading unless the body opens with it, so "二" is not doubled. Blank lines around a body
  // go, and one blank line separates the parts.
  const Case cases[] = {
      {"no parts", {}, {F::md, ""}},
      {"plain text among Markdown gets hard breaks and headings",
       {{"一", "第一行\n第二行", F::txt}, {"二", "# 二\n\n正文", F::md}, {"三", "\n\n甲\n\n", F::txt}},
       {F::md, "# 一\n\n第一行  \n第二行\n\n# 二\n\n正文\n\n# 三\n\n甲"}},
      {"one Typst card makes the whole result Typst",
       {{"序", "## 小节\n文字", F::md}, {"跋", "= 跋\n尾声", F::typ}},
       {F::typ, "= 序\n\n== 小节\n\n文字\n\n= 跋\n尾声"}},
      {"plain text stays plain with bare titles", {{"甲", "句子", F::txt}, {"乙", "乙", F::txt}},
       {F::txt, "甲\n\n句子\n\n乙"}},
      {"an empty title and body leave nothing", {{"", "  ", F::md}, {"二", "", F::md}}, {F::md, "# 二\n\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(combine_by_direction(c.parts), c.want) << c.what;
}

TEST(Combine, LosesNothingOfAPart) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    Joined want;
  };
  // Plain text is escaped for the target format, so "1." at a line start becomes "1\." and makes
  // no list. On the way to Typst its single line breaks turn into #linebreak() and each paragraph
  // gets a block without indent. A heading that a link names carries a label, "p1-" before the
  // anchor "intro", and the link uses the same label; that label must not hide the heading from
  // the title check, or "Intro" would appear twice.
  const Case cases[] = {
      {"plain text keeps what Markdown would read as markup",
       {{"", "*x* <b> $5$ [^1] a_b\n# not a heading\n1. not a list\n    indented", F::txt}, {"", "m", F::md}},
       {F::md, "\\*x\\* \\<b\\> \\$5\\$ \\[^1\\] a\\_b  \n\\# not a heading  \n1\\. not a list  \n    indented"
               "\n\nm"}},
      {"plain text into Typst is never read as Markdown",
       {{"", "*x* <b>\n- dash\n\n\u3000段", F::txt}, {"", "t", F::typ}},
       {F::typ, "#{ set par(first-line-indent: 0pt); [\\*x\\* \\<b\\>#linebreak()\n\\- dash] }\n\n"
                "#{ set par(first-line-indent: 0pt); [\u3000段] }\n\nt"}},
      {"images, HTML and links to headings survive the lowering",
       {{"", "# Intro\n\n![猫](img/cat.png) <span>x</span> [back](#intro)", F::md}, {"", "t", F::typ}},
       {F::typ, "= Intro #label(\"p1-intro\")\n\n!\\[猫\\](img/cat.png) \\<span\\>x\\</span\\> "
                "#link(label(\"p1-intro\"))[back];\n\nt"}},
      {"a labelled heading still counts as the title",
       {{"Intro", "# Intro\n\n[back](#intro)", F::md}, {"", "t", F::typ}},
       {F::typ, "= Intro #label(\"p1-intro\")\n\n#link(label(\"p1-intro\"))[back];\n\nt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(combine_by_direction(c.parts), c.want) << c.what;
}

TEST(Combine, TitleGoesInOnlyWhereTheBodyDoesNotOpenWithIt) {
  struct Case {
    const char* title;
    const char* body;
    bool goes_in;
  };
  // The comparison ignores heading marks of either format and a number before the title: "03 序章"
  // matches a body opening with "序章". A title that is only a number, such as "12", still goes in,
  // a blank one does not, and an empty body always lets a title in.
  const Case cases[] = {
      {"序章", "### 序章\n正文", false},   {"序章", "序章\n正文", false},    {"序章", "= 序章", false},
      {"03 序章", "序章\n正文", false},    {"序章", "别的开头", true},       {"序章", "", true},
      {"  ", "正文", false},                {"12", "正文", true},
  };
  for (const Case& c : cases) EXPECT_EQ(title_goes_in(c.title, c.body), c.goes_in) << c.title << " | " << c.body;
}

TEST(Combine, NamesByTheNumberOfParts) {
  const std::vector<Part> parts(3, Part{"甲", "文", F::md});
  // Without a given name the count is written in Chinese numerals, zero included; a given name is
  // used as it stands.
  EXPECT_EQ(combine_into_one(parts, std::nullopt).name, "三卡组合");
  EXPECT_EQ(combine_into_one(parts, std::string("合集")).name, "合集");
  EXPECT_EQ(combine_into_one({}, std::nullopt).name, "零卡组合");
}

}  // namespace
}  // namespace exporter::combine
