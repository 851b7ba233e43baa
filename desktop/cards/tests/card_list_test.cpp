#include <gtest/gtest.h>

#include "common/utf8.h"

#include "desktop/session/card_list.h"
#include "desktop/session/tests/scanned_holders.h"
#include "desktop/cards/range_select.h"

using namespace tessomar_desktop;
using namespace tessomar_desktop::data;

namespace {

Card card(std::string id, std::optional<std::string> parent, std::string kind, unsigned depth,
          std::string title = "", std::string body = "", std::optional<std::string> status = std::nullopt) {
  Card c;
  c.id = std::move(id);
  c.parent = std::move(parent);
  c.kind = tessomar_project::node_kind_from_word(kind).value();
  c.depth = depth;
  c.title = title.empty() ? c.id : std::move(title);
  c.body = std::move(body);
  c.status = std::move(status);
  return c;
}

// a/            (folder)
//   a1          (file)
//   b/          (folder)
//     b1        (file)
//   a2          (file)
// e/            (empty folder)
// top           (file)
std::vector<Card> tree() {
  return {
      card("a", std::nullopt, "folder", 0, "Alpha"),
      card("a1", "a", "file", 1, "Apple Pie", "some BODY text", "定稿"),
      card("b", "a", "folder", 1, "Beta"),
      card("b1", "b", "file", 2, "Deep", "深处的文字"),
      card("a2", "a", "file", 1, "Second"),
      card("e", std::nullopt, "folder", 0, "Empty"),
      card("top", std::nullopt, "file", 0, "Top"),
  };
}

std::vector<std::size_t> row_indices(const std::vector<TreeRowRef>& rows) {
  std::vector<std::size_t> out;
  for (const TreeRowRef& r : rows) out.push_back(r.index);
  return out;
}

}  // namespace

TEST(CardList, CountsAndAncestors) {
  const auto cards = tree();
  EXPECT_EQ(word_count("汉字 hello\n"), 7u);
  EXPECT_EQ(word_count("\u3000a\u00A0b\t"), 2u);
  EXPECT_TRUE(ancestor_ids(cards, "top").empty());
  EXPECT_EQ(ancestor_ids(cards, "b1"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ancestor_titles(cards, "b1"), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_TRUE(ancestor_ids(cards, "nope").empty());
  const auto counts = child_counts(cards);
  EXPECT_EQ(counts.at("a"), 3u);
  EXPECT_EQ(counts.at("b"), 1u);
  EXPECT_EQ(counts.count("e"), 0u);
  EXPECT_EQ(subtree_count(cards, "a"), 4u);
  EXPECT_EQ(subtree_count(cards, "a1"), 0u);
  EXPECT_EQ(default_collapsed(cards), (IdSet{"a", "b", "e"}));

  // A parent chain that loops ends after as many steps as there are cards.
  std::vector<Card> loop = {card("x", "y", "folder", 0), card("y", "x", "folder", 1)};
  EXPECT_EQ(ancestor_ids(loop, "x").size(), 2u);
  // A missing ancestor ends the titles but not the ids.
  std::vector<Card> broken = {card("k", "gone", "file", 1)};
  EXPECT_EQ(ancestor_ids(broken, "k"), (std::vector<std::string>{"gone"}));
  EXPECT_TRUE(ancestor_titles(broken, "k").empty());
}

TEST(CardList, VisibleRowsSkipFoldedSubtrees) {
  const auto cards = tree();
  EXPECT_EQ(row_indices(visible_rows(cards, {})), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  // Folding b (depth 1) hides b1 but not its later sibling a2.
  EXPECT_EQ(row_indices(visible_rows(cards, {"b"})), (std::vector<std::size_t>{0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(row_indices(visible_rows(cards, {"a", "ghost"})), (std::vector<std::size_t>{0, 5, 6}));
  // A folded empty folder is still listed, without children.
  const auto rows = visible_rows(cards, {"e"});
  EXPECT_EQ(rows[5], (TreeRowRef{5, false}));
  EXPECT_EQ(rows[0], (TreeRowRef{0, true}));

  IdSet collapsed{"a", "b", "e"};
  EXPECT_TRUE(all_collapsed(cards, collapsed));
  unfold_ancestors(cards, collapsed, "b1");
  EXPECT_EQ(collapsed, (IdSet{"e"}));
  EXPECT_FALSE(all_collapsed(cards, collapsed));
  EXPECT_FALSE(all_collapsed({card("f", std::nullopt, "file", 0)}, {}));
  EXPECT_FALSE(all_collapsed({}, {}));
}

// A card matches a lower-cased query when its text, as it is or lower-cased, holds it; so does
// the fast search the lists use, here checked against that definition over texts short and long
// (past the search's 16-byte steps), capitals, stray bytes, and every character beyond ASCII that
// lower-cases to an ASCII letter.
TEST(CardList, MatchesWhatTheTextOrItsLowerCaseHolds) {
  namespace utf8 = tessomar_common::utf8;
  const auto reference = [](const std::string& text, const std::string& query) {
    return text.find(query) != std::string::npos || utf8::to_lower(text).find(query) != std::string::npos;
  };
  std::vector<std::string> texts = {"他说：OK，走吧。", "The Quick Fox", "\xFF" "AB", "A\xFF\xFE" "B", "ab\xE4" "cd", "Σοφία και ΣΟΦΙΑ"};
  std::vector<std::string> queries = {"ok", "quick fox", "the q", "ab", "b", "cd", "σοφ", "σοφία", "ok，走", "fox!", "Ok"};
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char32_t lower = utf8::to_lower(c);
    if (lower >= 0x80) continue;
    std::string text = "温度" + std::string(20, '.');
    utf8::append(text, c);
    texts.push_back(text + "x");
    queries.push_back(std::string(".") + static_cast<char>(lower) + "x");
  }
  const std::string filler = std::string(33, '-') + "卡片";
  for (const std::string& text : texts) {
    for (const std::string& query : queries) {
      for (const std::string& body : {text, filler + text + filler}) {
        EXPECT_EQ(text_holds(body, query), reference(body, query)) << body << " / " << query;
      }
    }
  }
}

TEST(CardList, FiltersAndHits) {
  const auto cards = tree();
  const auto filtered = [&](std::string_view text, const std::optional<std::string>& status) {
    const TextHolders holders = scanned_holders(cards, text);
    return filtered_cards(cards, text, status, &holders);
  };
  // Mixed case and surrounding spaces; files only, title or body.
  EXPECT_EQ(filtered("  bOdY ", std::nullopt), (std::vector<std::size_t>{1}));
  EXPECT_EQ(filtered("e", std::nullopt), (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_EQ(filtered("e", std::string("定稿")), (std::vector<std::size_t>{1}));
  EXPECT_EQ(filtered("深处", std::nullopt), (std::vector<std::size_t>{3}));
  // While the texts are still searched, the titles alone.
  EXPECT_TRUE(filtered_cards(cards, "body", std::nullopt, nullptr).empty());
  // No text: every card of the status, folders included; no status counts as 草稿.
  EXPECT_EQ(filtered(" ", std::string("草稿")), (std::vector<std::size_t>{0, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(filtered("\u3000", std::nullopt).empty());

  Card greek = card("g", std::nullopt, "file", 0, "ΣΟΦΙΑ");
  EXPECT_TRUE(title_holds(greek, "σοφ"));
  // A query of ideographs and digits is found as it is; one with a letter still ignores case, the
  // letter among ideographs too, and so do letters that other characters lower to (the Kelvin sign).
  Card mixed = card("m", std::nullopt, "file", 0, "第12章");
  mixed.body = "他说：OK，走吧。温度是300\u212A";
  EXPECT_TRUE(title_holds(mixed, "12章"));
  EXPECT_TRUE(text_holds(mixed.body, "：ok，"));
  EXPECT_TRUE(text_holds(mixed.body, "300k"));
  EXPECT_FALSE(text_holds(mixed.body, "走了"));
  EXPECT_FALSE(title_holds(cards[1], "body"));
  EXPECT_TRUE(text_holds(cards[1].body, "body"));

  EXPECT_EQ(hit_snippet("xxabyy", "ab", 1), std::optional<std::string>("…xaby…"));
  EXPECT_EQ(hit_snippet("xxabyy", "ab", 10), std::optional<std::string>("xxabyy"));
  EXPECT_EQ(hit_snippet("xxabyy", "zz", 1), std::nullopt);
  EXPECT_EQ(hit_snippet("xxabyy", "", 1), std::nullopt);
  EXPECT_EQ(hit_snippet("前言\r\n正文ABC后", "abc", 3), std::optional<std::string>("…正文abc后"));
  EXPECT_EQ(hit_snippet("a\nB", "b", 5), std::optional<std::string>("a b"));

  EXPECT_EQ(excerpt("# Heading\n\n   一二三四五六七八九十一二三四五六七八九  \nnext", 5), "一二三四五…");
  EXPECT_EQ(excerpt("  abcde\r\n", 5), "abcde");
  EXPECT_EQ(excerpt("#only\n\n", 5), "");
}

TEST(CardList, SiblingsAndOutlineMovePlans) {
  const auto cards = tree();
  using K = OutlinePlan::Kind;
  EXPECT_EQ(sibling_neighbor(cards, "a1", true), std::optional<std::string>("b"));
  EXPECT_EQ(sibling_neighbor(cards, "a2", true), std::nullopt);
  EXPECT_EQ(sibling_neighbor(cards, "e", false), std::optional<std::string>("a"));
  EXPECT_EQ(preceding_folder(cards, "a2"), std::optional<std::string>("b"));
  EXPECT_EQ(preceding_folder(cards, "b"), std::nullopt);
  EXPECT_EQ(parents_with_kids(cards), (IdSet{"a", "b"}));

  struct Case {
    std::string id;
    bool down;
    IdSet collapsed;
    OutlinePlan plan;
  };
  const Case cases[] = {
      {"a2", true, {}, {K::leave, true, "a"}},            // last child of a folder
      {"top", true, {}, {K::impossible, true, ""}},       // last top-level card
      {"a", false, {}, {K::impossible, false, ""}},       // first top-level card
      {"a1", false, {}, {K::leave, false, "a"}},          // first child leaves its folder
      {"a1", true, {}, {K::enter, true, "b"}},            // an open folder with children
      {"a1", true, {"b"}, {K::move_past, true, ""}},      // a folded folder
      {"a2", false, {"b"}, {K::move_past, false, ""}},    // up onto a folded folder
      {"top", false, {}, {K::move_past, false, ""}},      // an empty folder
      {"ghost", true, {}, {K::impossible, true, ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_outline_move(cards, c.collapsed, c.id, c.down), c.plan) << c.id << " " << c.down;
  }
}

TEST(CardList, PaletteCandidates) {
  const auto cards = tree();
  const std::optional<std::string> none;
  const TextHolders apple = scanned_holders(cards, "apple");
  const TextHolders body = scanned_holders(cards, "body");
  EXPECT_TRUE(is_candidate_card(cards[1], "apple", nullptr, none, none, {}, {}));
  EXPECT_FALSE(is_candidate_card(cards[1], "apple", &apple, none, none, {}, {}));  // matched on the title already
  EXPECT_TRUE(is_candidate_card(cards[1], "body", &body, none, none, {}, {}));
  EXPECT_FALSE(is_candidate_card(cards[1], "apple", nullptr, std::string("a1"), none, {}, {}));
  EXPECT_FALSE(is_candidate_card(cards[1], "apple", nullptr, none, std::string("a1"), {}, {}));
  EXPECT_FALSE(is_candidate_card(cards[1], "apple", nullptr, none, none, {}, {"a1"}));
  EXPECT_FALSE(is_candidate_card(cards[0], "alpha", nullptr, none, none, {}, {}));  // a folder
  EXPECT_TRUE(is_candidate_id(cards, "a1", "pie", nullptr, none, none, {}));
  EXPECT_FALSE(is_candidate_id(cards, "a1", "pie", nullptr, none, none, {"a1"}));
  EXPECT_FALSE(is_candidate_id(cards, "ghost", "pie", nullptr, none, none, {}));
}

TEST(RangeSelect, RangesAndHeldSelection) {
  const std::vector<std::string> order = {"a", "b", "c", "d"};
  EXPECT_EQ(range_ids(order, std::string("b"), "d"), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(range_ids(order, std::string("d"), "b"), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(range_ids(order, std::string("c"), "c"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(range_ids(order, std::string("hidden"), "c"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(range_ids(order, std::nullopt, "c"), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(range_ids(order, std::string("a"), "zz").empty());
  EXPECT_EQ(selection_after_range({"b", {"x", "b"}}, {"b", "c"}), (std::vector<std::string>{"x", "b", "c"}));

  // Over cards, folders inside the range drop out.
  const auto cards = tree();
  const std::vector<std::string> shown = {"a", "a1", "b", "b1", "a2"};
  EXPECT_EQ(range_cards(cards, shown, std::string("a"), "a2"), (std::vector<std::string>{"a1", "b1", "a2"}));
}
