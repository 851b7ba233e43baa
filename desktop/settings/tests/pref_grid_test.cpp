// The preferences category without widgets: kinds, examples, cards, pages and the companion's
// arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "desktop/i18n/i18n.h"
#include "desktop/settings/pref_grid.h"
#include "desktop/settings/tests/pref_items.h"

namespace tessomar_desktop::settings::prefs {
namespace {

// Feeds hand-built listings and literal inputs to the functions behind the preferences grid and
// compares the plain values they return. Items from pref_item pass through listing into kind
// groups, from which mine_cells, kind_count and rule_at derive cards, totals and single rules;
// rules supplies the JSON a rule item carries as content. The paging and argument tests use
// literals only. The interface language is one global flag, i18n::EN, so tests that expect English
// badges hold an English object while they build cells.
struct English {
  English() { i18n::EN = true; }
  // Sets false instead of restoring the earlier value, so an inner English object would end
  // English for an outer one too.
  ~English() { i18n::EN = false; }
};

using tsm_prefs_test::pref_item;

// Groups items by kind in order of first appearance, keeping the items' own order within a group.
std::vector<PreferenceGroup> listing(std::vector<PreferenceItem> items) {
  std::vector<PreferenceGroup> out;
  for (PreferenceItem& i : items) {
    auto g = std::find_if(out.begin(), out.end(), [&](const PreferenceGroup& x) { return x.kind == i.kind; });
    // Inserting may reallocate the vector, so g must be taken from the insert's result. The kind
    // is copied here, before the item is moved away below.
    if (g == out.end()) g = out.insert(out.end(), PreferenceGroup{i.kind, i.kind, {}, false});
    g->items.push_back(std::move(i));
  }
  return out;
}

// Entries are pasted in unescaped, so each must already be valid JSON: {A} and {B} give
// {"entries":[{A},{B}]}.
std::string rules(std::initializer_list<std::string> entries) {
  std::string json = "{\"entries\":[";
  bool first = true;
  for (const std::string& e : entries) {
    json += (first ? "" : ",") + e;
    first = false;
  }
  return json + "]}";
}

TEST(PrefGrid, KindsAreKnownOnlyByTheirExactKeys) {
  for (std::string_view k : {"rule", "prompt", "reference", "style"}) EXPECT_NE(find_kind(k), nullptr) << k;
  // Wrong case, a longer word and a shortened one are all refused with null.
  for (std::string_view k : {"Rule", "", "styles", "ref"}) EXPECT_EQ(find_kind(k), nullptr) << k;
  EXPECT_EQ(find_kind("style")->group, KindGroup::exporting);
  EXPECT_EQ(find_kind("rule")->group, KindGroup::write);
  // Styles are made in a dialog of their own; the grid offers New for the other kinds.
  EXPECT_TRUE(offers_new("rule"));
  // Styles get a New card as well; in the page test it opens the new-style dialog, where a
  // prompt's shows a toast.
  EXPECT_TRUE(offers_new("style"));
  EXPECT_FALSE(offers_new("Rule"));
}

TEST(PrefGrid, BuiltinExamplesKeepTheirOrderAndStylesFollowTheLanguage) {
  const English en;
  const std::vector<Cell> rule = builtin_cells("rule");
  ASSERT_EQ(rule.size(), 3u);
  EXPECT_EQ(rule[0].title, "\xe7\x94\xaa\xe7\x9b\xb4 \xe2\x86\x92 \xe4\xbb\xbb\xe4\xbd\x95\xe6\x94\xb9\xe5\x8a\xa8");  // 甪直 → 任何改动
  // A built-in rule has no separate key: its title is the key. Styles below differ, with key
  // "book" under the title "Book".
  EXPECT_EQ(rule[0].key, rule[0].title);
  EXPECT_EQ(rule[0].badge, "Built-in");
  EXPECT_EQ(builtin_cells("prompt").size(), 3u);
  EXPECT_EQ(builtin_cells("reference").size(), 1u);
  EXPECT_TRUE(builtin_cells("rules").empty());
  const std::vector<Cell> style = builtin_cells("style");
  ASSERT_EQ(style.size(), 4u);
  std::vector<std::string> keys;
  for (const Cell& c : style) keys.push_back(c.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"book", "manuscript", "academic", "essay"}));
  EXPECT_EQ(style[0].title, "Book");
  // The same call must now give Chinese text, so cells have to read the flag each time they are
  // built.
  i18n::EN = false;
  EXPECT_EQ(builtin_cells("style")[0].title, "\xe4\xb9\xa6\xe7\xb1\x8d");  // 书籍
  EXPECT_EQ(builtin_cells("rule")[0].badge, "\xe5\x86\x85\xe7\xbd\xae");    // 内置
}

TEST(PrefGrid, HeadLineTakesTheNoteOrTheContentAndCutsAt22Characters) {
  // Ten three-byte characters and twelve letters make 22 characters in 42 bytes, so a cut counted
  // in bytes would fail. The literal is split because a hex escape would otherwise swallow the
  // letters after it.
  const std::string twenty_two = "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83"
                                 "\xe5\x85\xab\xe4\xb9\x9d\xe5\x8d\x81" "abcdefghijkl";  // 一二三四五六七八九十 + 12 letters
  struct Case {
    std::string primary, fallback, want;
  };
  // The fallback counts only when the primary is blank after trimming. Inner line breaks become a
  // space, and the ellipsis comes on top of the 22 characters kept.
  const Case cases[] = {
      {twenty_two, "", twenty_two},
      {twenty_two + "m", "", twenty_two + "\xe2\x80\xa6"},
      {"  ", "a\nb", "a b"},
      {"\xe3\x80\x80", "\r\nx\r\n", "x"},  // an ideographic blank is blank too
      {" ", " ", ""},
      {" note ", "content", "note"},
  };
  for (const Case& c : cases) EXPECT_EQ(head_line(c.primary, c.fallback), c.want) << c.primary << "|" << c.fallback;
}

TEST(PrefGrid, CardsOfTheAuthorsAssets) {
  const English en;
  const std::vector<PreferenceGroup> kinds = listing({
      pref_item("rule", "mine", "",
           rules({R"({"when":"a","never":"b","why":"w","from":"ignore"})", R"({"when":"c","never":"d","never_any":true})",
                  R"({"when":"e","from":"Ignore"})"})),
      pref_item("rule", "broken", "", "{\"entries\":[{\"never\":\"x\"}]}"),
      pref_item("rule", "more", "", rules({R"({"when":"f","extra":1})"})),
      pref_item("rule", "two", "", rules({R"({"when":"g"})", R"({"when":"h","never":"i"})"})),
      pref_item("prompt", "p1", "  ", "first line\nsecond", ""),
      pref_item("prompt", "p2", "Named", "content", "the note"),
  });
  // Each entry of a readable set becomes one card, numbered from 0 within its set. Only the exact
  // word "ignore" earns "Tapped"; "Ignore" falls back to "Added". Without a never, the right side
  // reads "any change", in Chinese even under English.
  const std::vector<Cell> rule_cells = mine_cells(kinds, "rule");
  // Unreadable sets (a rule without `when`, an unknown key) add nothing; never_any wins over never.
  const std::vector<Cell> want = {
      {"a \xe2\x86\x92 b", "w", "Tapped", "mine", 0},
      {"c \xe2\x86\x92 \xe4\xbb\xbb\xe4\xbd\x95\xe6\x94\xb9\xe5\x8a\xa8", "", "Added", "mine", 1},
      {"e \xe2\x86\x92 \xe4\xbb\xbb\xe4\xbd\x95\xe6\x94\xb9\xe5\x8a\xa8", "", "Added", "mine", 2},
      {"g \xe2\x86\x92 \xe4\xbb\xbb\xe4\xbd\x95\xe6\x94\xb9\xe5\x8a\xa8", "", "Added", "two", 0},
      {"h \xe2\x86\x92 i", "", "Added", "two", 1},
  };
  EXPECT_EQ(rule_cells, want);
  // Counts cards, not sets: three from "mine" and two from "two".
  EXPECT_EQ(kind_count(kinds, "rule"), 5u);
  // A blank name falls back to the slug, and a note takes precedence over the content.
  EXPECT_EQ(mine_cells(kinds, "prompt"),
            (std::vector<Cell>{{"p1", "first line second", "Custom", "p1", 0}, {"Named", "the note", "Custom", "p2", 0}}));
  EXPECT_EQ(kind_count(kinds, "prompt"), 2u);
  EXPECT_EQ(kind_count(kinds, "style"), 0u);
  EXPECT_TRUE(mine_cells(kinds, "reference").empty());

  ASSERT_TRUE(rule_at(kinds, "two", 1));
  EXPECT_EQ(rule_at(kinds, "two", 1)->never, "i");
  // An index past the end, an unreadable set and an unknown slug all give an empty result.
  EXPECT_FALSE(rule_at(kinds, "two", 2));
  EXPECT_FALSE(rule_at(kinds, "broken", 0));
  EXPECT_FALSE(rule_at(kinds, "gone", 0));
}

TEST(PrefGrid, PagesHoldNineSlotsAndTheNewCardTakesTheFirst) {
  struct Case {
    std::size_t n;
    bool new_card;
    std::uint64_t stored;
    PageSlice want;
  };
  // The wanted values are pages, total, shown, start and end, with end exclusive. The New card
  // uses one of nine slots on the first page, so later pages start one asset earlier: 18 assets
  // need 19 slots, hence 3 pages, and page 2 starts at 2 * 9 - 1 = 17. With nothing to show, pages
  // is 0 but total stays 1.
  const Case cases[] = {
      {0, true, 0, {1, 1, 0, 0, 0}},
      {0, false, 0, {0, 1, 0, 0, 0}},
      {8, true, 0, {1, 1, 0, 0, 8}},
      {9, true, 0, {2, 2, 0, 0, 8}},
      {9, true, 1, {2, 2, 1, 8, 9}},
      {17, true, 1, {2, 2, 1, 8, 17}},
      {18, true, 2, {3, 3, 2, 17, 18}},
      {9, false, 0, {1, 1, 0, 0, 9}},
      {10, false, 1, {2, 2, 1, 9, 10}},
      // A stored page past the end shows the last page (the list shrank).
      {5, true, 2, {1, 1, 0, 0, 5}},
      {18, true, 7, {3, 3, 2, 17, 18}},
  };
  for (const Case& c : cases) {
    const PageSlice s = page_slice(c.n, c.new_card, c.stored);
    EXPECT_EQ(std::tie(s.pages, s.total, s.shown, s.start, s.end),
              std::tie(c.want.pages, c.want.total, c.want.shown, c.want.start, c.want.end))
        << c.n << " " << c.new_card << " " << c.stored;
  }
  // Stepping back stops at 0 instead of wrapping the unsigned page. There is no upper bound here,
  // since step_page isn't given the count; page_slice does that clamping.
  EXPECT_EQ(step_page(0, -1), 0u);
  EXPECT_EQ(step_page(2, -1), 1u);
  EXPECT_EQ(step_page(2, +1), 3u);
}

TEST(PrefGrid, CompanionArgumentsAreCheckedAndKeepValuesFromBecomingFlags) {
  EXPECT_EQ(list_args(), (jobs::Args{"--json", "prefs", "list"}));
  // Joining the name with "=" keeps "--help" a value, and "--" ends the options before kind and
  // slug.
  EXPECT_EQ(add_args("prompt", "my-note", "--help", std::nullopt),
            (jobs::Args{"--json", "prefs", "add", "--name=--help", "--force", "--", "prompt", "my-note"}));
  // An empty name is still passed, as "--name=".
  EXPECT_EQ(add_args("rule", "mine", "", std::string("book-1")),
            (jobs::Args{"--json", "prefs", "add", "--name=", "--force", "--work=book-1", "--", "rule", "mine"}));
  EXPECT_EQ(remove_args("style", "s2"), (jobs::Args{"--json", "prefs", "remove", "--", "style", "s2"}));
  // Refused in turn: an unknown kind, then slugs with a leading dash, a capital, no characters,
  // and 33 characters.
  for (const auto& [kind, slug] : std::vector<std::pair<std::string, std::string>>{
           {"rules", "mine"}, {"rule", "-mine"}, {"rule", "Mine"}, {"rule", ""}, {"rule", std::string(33, 'a')}}) {
    EXPECT_FALSE(add_args(kind, slug, "n", std::nullopt)) << kind << " " << slug;
    EXPECT_FALSE(remove_args(kind, slug)) << kind << " " << slug;
  }
  // A work starting with a dash is refused, even though it would be joined with "=".
  EXPECT_FALSE(add_args("rule", "mine", "n", std::string("-x")));
}

}  // namespace
}  // namespace tessomar_desktop::settings::prefs
