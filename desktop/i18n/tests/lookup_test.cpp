#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "desktop/i18n/i18n.h"
#include "desktop/i18n/table.h"
#include "desktop/i18n/tests/lang.h"

namespace {

using tsm_i18n_test::Lang;

TEST(Tr, FollowsTheLanguageFlagAtEachCall) {
  Lang zh(false);
  EXPECT_EQ(i18n::tr("status.wip"), "修改中");
  i18n::EN = true;
  EXPECT_EQ(i18n::tr("status.wip"), "Revising");
}

TEST(Tr, UnknownKeyAnswersTheKeyItself) {
  for (bool en : {false, true}) {
    Lang lang(en);
    for (std::string key : {"no.such_key", "SCREEN.HOME", "screen.hom", "screen.home.x", ""}) {
      std::string_view got = i18n::tr(key);
      EXPECT_EQ(got.data(), key.data()) << key;
      EXPECT_EQ(got.size(), key.size()) << key;
    }
    EXPECT_EQ(i18n::trf("no.such_key", {{"n", "3"}}), "no.such_key");
  }
}

TEST(Tr, RefusesTablesHandedOverAfterALookup) {
  // Before any hand-over the built-in tables answer; the window's come too late after that.
  EXPECT_EQ(i18n::tr("no.such_key"), "no.such_key");
  EXPECT_DEBUG_DEATH(i18n::use_window_tables({}), "before any lookup");
}

TEST(Trf, FillsPlaceholdersInEitherLanguage) {
  {
    Lang zh(false);
    EXPECT_EQ(i18n::trf("toast.lang_set", {{"k", "English"}}), "已切换语言 · English");
  }
  Lang en(true);
  EXPECT_EQ(i18n::trf("toast.lang_set", {{"k", "English"}}), "Language switched · English");
}

TEST(Trf, FillsLikeTheTextSays) {
  // A key no table has is its own text, so these cases fill the key itself.
  struct Case {
    const char* text;
    std::initializer_list<i18n::Fill> fills;
    const char* want;
  };
  const Case cases[] = {
      {"a {n} b", {}, "a {n} b"},                                    // no fills at all
      {"{n} and {n}", {{"n", "7"}}, "7 and 7"},                      // every occurrence
      {"x {n}", {{"n", "{m}"}, {"m", "no"}}, "x {m}"},               // values are not rescanned
      {"{n}", {{"n", "first"}, {"n", "second"}}, "first"},           // the first equal name wins
      {"{n}{who}", {{"who", "me"}}, "{n}me"},                        // unknown placeholder kept
      {"a {{n}} b", {{"n", "1"}, {"{n", "2"}}, "a 2} b"},            // the name runs to the first }
      {"a {{n}} b", {{"n", "1"}}, "a {{n}} b"},                      // doubled braces stay
      {"open { and more", {{"n", "1"}}, "open { and more"},          // a lone { stays with the rest
      {"{} and {N}", {{"", "empty"}, {"n", "1"}}, "empty and {N}"},  // byte-for-byte names
      {"tail {n", {{"n", "1"}}, "tail {n"},
      // A count chooses its words: the first for exactly "1", the second for anything else.
      {"{n} {n:card|cards}", {{"n", "1"}}, "1 card"},
      {"{n} {n:card|cards}", {{"n", "0"}}, "0 cards"},
      {"{n} {n:card|cards}", {{"n", "21"}}, "21 cards"},
      {"{n:|s}", {{"n", "1"}}, ""},
      {"{n:card|cards}", {}, "{n:card|cards}"},                      // no count, kept as written
      {"{n:x}", {{"n:x", "as named"}, {"n", "1"}}, "as named"},      // no bar: a plain name
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::trf(c.text, c.fills), c.want) << c.text;
}

TEST(Trf, EnglishCountsReadRightForOneAndNone) {
  Lang en(true);
  struct Case {
    const char* key;
    const char* count;
    const char* want;
  };
  const Case cases[] = {
      {"count.items", "1", "1 item"},
      {"count.items", "0", "0 items"},
      {"jump.total", "1", "1 card"},
      {"count.words", "1", "1 char"},
      {"toast.split_done", "1", "Split into 1 card"},
      {"toast.trash_purged", "0", "Permanently deleted 0 items"},
      {"trash.page_title", "1", "Trash · 1 item"},
      {"time.days_ago", "1", "1 day ago"},
      {"find.many", "1", "Found 1 match."},
      {"body.frontmatter_head", "1", "1 property"},
      {"toast.delete_child_note_suffix", "1", " (1 item inside)"},
      {"timeline.nothing_with_skips", "1", "No new moment, but 1 item wasn't included (see the list below)"},
      {"timeline.nothing_with_skips", "2", "No new moment, but 2 items weren't included (see the list below)"},
      {"sync.upload_all_done", "1", "**1 book is now in the cloud.**"},
      {"home.total_unreadable", "1",
       "1 card can't be read (not text, or an unknown encoding), so its words aren't counted."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(i18n::trf(c.key, {{"n", c.count}}), c.want) << c.key << " " << c.count;
  }
  // Several counts in one text each choose their own words.
  EXPECT_EQ(i18n::trf("home.stats_line", {{"chars", "1"}, {"cards", "0"}, {"folders", "1"}}),
            "This project: 1 char · 0 cards · 1 folder");
  // Chinese has no plural: the count stands as it is.
  Lang zh(false);
  EXPECT_EQ(i18n::trf("count.items", {{"n", "1"}}), "1 \u9879");
}

TEST(Trf, LeavesUnfilledPlaceholdersOfATable) {
  Lang zh(false);
  EXPECT_EQ(i18n::trf("toast.trash_purged"), "已彻底删除 {n} 项");
  // A value longer than its placeholder grows the output past the text's length.
  std::string long_value(200, 'x');
  EXPECT_EQ(i18n::trf("toast.trash_purged", {{"n", long_value}}),
            "已彻底删除 " + long_value + " 项");
}

TEST(StatusLabel, MapsTheFiveWordsAndCopiesAnythingElse) {
  {
    Lang zh(false);
    EXPECT_EQ(i18n::status_label("定稿"), "定稿");
    EXPECT_EQ(i18n::status_label("修改中"), "修改中");
  }
  Lang en(true);
  struct Case {
    const char* word;
    const char* want;
  };
  const Case cases[] = {
      {"待写", "To write"}, {"修改中", "Revising"}, {"草稿", "Draft"}, {"定稿", "Final"},
      {"归档", "Archived"}, {"完成", "完成"},       {"", ""},          {"定稿 ", "定稿 "},
      {"draft", "draft"},
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::status_label(c.word), c.want) << c.word;
}

TEST(AiServiceLabel, CleansTheNameForDisplay) {
  Lang en(true);
  EXPECT_EQ(i18n::ai_service_label("tessomar-cloud"), std::optional<std::string>("Tessomar Cloud"));
  {
    Lang zh(false);
    EXPECT_EQ(i18n::ai_service_label("tessomar-cloud"), std::optional<std::string>("砚舟云端"));
  }
  struct Case {
    std::string name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"\u200B\u200B\u200B", std::nullopt},  // zero-width spaces only
      {"\u2066\n\uFEFF", std::nullopt},      // invisible through and through
      {"deep\nseek", "deep·seek"},           // a line feed shows as a middle dot
      {"  local-llm  ", "local-llm"},        // white space trimmed at both ends
      {"\u200Dx", "\u200Dx"},                // a joiner counts as visible and is kept
      {std::string(60, 'a'), std::string(48, 'a')},
      {std::string(47, 'a') + "  b", std::string(47, 'a')},  // cut to 48, then trimmed
      {"\u3000", std::nullopt},                              // visible, but trims to nothing
      {"bad\xFFname", "bad\uFFFDname"},                      // bytes that are not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(i18n::ai_service_label(c.name), c.want) << c.name;
}

}  // namespace
