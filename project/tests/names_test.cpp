/*
 * Runs tables of inputs through the naming rules and compares each result with the wanted one:
 * file names, unique slugs, extensions, export names and project titles. Name budgets count UTF-8
 * bytes, while the title limit counts characters. The table loops use expectations that do not
 * stop the test and print the input, so one run shows every row that fails.
 */
#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "project/names.h"

using namespace tessomar_project;
using namespace tessomar_project::format;

namespace {

using tsm_test::repeat;

}  // namespace

TEST(Names, Sanitize) {
  struct Case {
    std::string wanted;
    std::size_t budget;
    std::string want;
  };
  // A budget of 200 bytes holds 66 three-byte characters (198 bytes), since no character is split.
  // Trimming follows the cut: six bytes of the mixed row leave "ab c. ", which becomes "ab c".
  // When nothing is left, as with two bytes for a three-byte character, the fallback name is
  // returned even though its nine bytes exceed the budget.
  const Case cases[] = {
      {"a/b:c", 5, "a-b-c"},
      {"a/b:c", 200, "a-b-c"},
      {"\\*?\"<>|", 200, "-------"},
      {"制\t表", 200, "制-表"},
      {"全角：冒号\x7F", 200, "全角：冒号\x7F"},
      {" . . ", 200, "未命名"},
      {"", 200, "未命名"},
      {"CON", 200, "未命名"},
      {"con.md", 200, "未命名"},
      {"Lpt\u00B3", 200, "未命名"},
      {" nul .txt", 200, "未命名"},
      {"com1.tar.gz", 200, "未命名"},
      {"CONSOLE", 200, "CONSOLE"},
      {"COM0", 200, "COM0"},
      {"LPT10", 200, "LPT10"},
      {"Intro .md", 200, "Intro.md"},
      {"stem...md", 200, "stem.md"},
      {"Dr. Who and me", 200, "Dr. Who and me"},
      {"。开头\u3000", 200, "。开头"},
      {repeat("字", 100), 200, repeat("字", 66)},
      {"ab c. " + repeat("字", 10), 6, "ab c"},
      {"字字", 2, "未命名"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_within(c.wanted, c.budget), c.want) << c.wanted << " / " << c.budget;
  EXPECT_EQ(safe_file_name(repeat("字", 100)), repeat("字", 66));
  EXPECT_EQ(trim_edges(" .\u3000a.b. \n"), "a.b");
}

TEST(Names, UniqueSlug) {
  struct Case {
    std::string wanted;
    std::vector<std::string> taken;
    std::size_t budget;
    std::string want;
  };
  // Names are sanitized before the lookup, so "a/b" meets "a-b"; the lookup minds case, and a
  // number is added only when the plain name is taken.
  const Case cases[] = {
      {"序章", {}, 200, "序章"},
      {"序章", {"序章", "序章-2"}, 200, "序章-3"},
      {"序章", {"序章-2"}, 200, "序章"},
      {"A", {"a"}, 200, "A"},
      {"a/b", {"a-b"}, 200, "a-b-2"},
      // The full name fills the budget: one character (three bytes) goes to make room for "-2".
      {repeat("字", 66), {repeat("字", 66)}, 198, repeat("字", 65) + "-2"},
      {"", {"未命名"}, 200, "未命名-2"},
      {"长名字", {"未命名"}, 1, "未命名-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_slug(c.wanted, c.taken, c.budget), c.want) << c.wanted;
  std::vector<std::string> taken{"x"};
  for (int i = 2; i <= 11; ++i) taken.push_back("x-" + std::to_string(i));
  EXPECT_EQ(unique_slug("x", taken, 200), "x-12");
}

TEST(Names, ExtensionsAndCards) {
  struct Ext {
    std::string rel;
    bool folder;
    std::string raw;
    std::optional<std::string> format;
  };
  // A trailing dot gives an empty format, while a name with no extension gives no format at all.
  // Only the format is lowercased.
  const Ext exts[] = {
      {"x/Y.MD", false, "MD", "md"},
      {"a.b.typ", false, "typ", "typ"},
      {"x.d/noext", false, "", std::nullopt},
      {".md", false, "", std::nullopt},
      {"a.", false, "", ""},
      {"dir.md", true, "", std::nullopt},
      {"a.\xFF", false, "", "\xEF\xBF\xBD"},
      {"a.ÄB", false, "ÄB", "äb"},
  };
  for (const Ext& e : exts) {
    EXPECT_EQ(raw_ext(e.rel, e.folder), e.raw) << e.rel;
    EXPECT_EQ(node_format(e.rel, e.folder), e.format) << e.rel;
  }

  struct Card {
    std::string name;
    bool card;
    std::string stripped;
  };
  // The exclusion of "_.md" is exact in case, so "_.MD" counts as a card.
  const Card cards[] = {
      {"a.MD", true, "a"},      {"b.Txt", true, "b"},        {"c.TYP", true, "c"},     {"_.md", false, "_"},
      {"_.MD", true, "_"},      {".md", false, ".md"},       {"a.", false, "a."},      {"a.markdown", false, "a.markdown"},
      {"noext", false, "noext"}, {"a.pdf", false, "a.pdf"}, {"a.b.md", true, "a.b"},
  };
  for (const Card& c : cards) {
    EXPECT_EQ(model::is_card_file(c.name), c.card) << c.name;
    EXPECT_EQ(model::strip_card_ext(c.name), c.stripped) << c.name;
  }
}

TEST(Names, TitleRules) {
  // 19 + 1 + 20 characters make 40, the longest title accepted below.
  EXPECT_EQ(partial_export_name(repeat("全", 40), repeat("部", 30)), repeat("全", 19) + "-" + repeat("部", 20));
  EXPECT_EQ(partial_export_name("书", "章"), "书-章");
  EXPECT_EQ(partial_export_name("", ""), "-");

  EXPECT_TRUE(validate_project_title(repeat("题", 40)));
  EXPECT_TRUE(validate_project_title(""));
  auto too_long = validate_project_title(repeat("题", 41));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().to_string(), "项目名过长（41 字·上限 40 字）——请精简后重试");
}
