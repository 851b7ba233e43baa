// The overlays' card search and caret places, and anchoring a copied hit.

#include <gtest/gtest.h>

#include <deque>

#include "desktop/studio/hit_copy.h"
#include "desktop/palette/insert_targets.h"
#include "desktop/studio/overlay_lists.h"
#include "desktop/session/tests/scanned_holders.h"

namespace tessomar_desktop::studio {
namespace {

using tessomar_project::NodeKind;
using tessomar_project::model::Card;
using data::find_holders;
using data::TextHolders;

Card file(std::string id, std::string title, std::string body = {}, std::optional<std::string> parent = {},
          std::optional<std::string> status = {}) {
  Card c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.body = std::move(body);
  c.parent = std::move(parent);
  c.status = std::move(status);
  c.format = "md";
  return c;
}

Card folder(std::string id, std::string title) {
  Card c = file(std::move(id), std::move(title));
  c.kind = NodeKind::folder;
  c.format.clear();
  return c;
}

const Card* card_in(const std::vector<Card>& cards, const std::string& id) {
  for (const Card& c : cards) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST(OverlayLists, JumpTiersRecentFirstTitlesBeforeProse) {
  std::vector<Card> cards = {folder("f", "雨夜")};
  for (int i = 0; i < 10; ++i) cards.push_back(file("t" + std::to_string(i), "雨夜 " + std::to_string(i)));
  cards.push_back(file("p", "晴天", "那一夜下着雨夜的雨"));
  cards.push_back(file("both", "雨夜也写", "雨夜"));
  const std::vector<std::string> recent = {"t7", "p", "f", "gone"};
  std::deque<TextHolders> kept;
  const auto held = [&](std::string_view query) -> const TextHolders& {
    kept.emplace_back(find_holders(cards, std::nullopt, palette::matching_query(query), [] { return true; }).value_or(data::HolderList{}));
    return kept.back();
  };

  // Ten title matches: eight shown, the recent one first, and no prose tier.
  CardTiers many = find_cards(cards, "  雨夜 ", recent, std::nullopt, std::nullopt, &held("雨夜"));
  ASSERT_EQ(many.titles.size(), kTiersShown);
  EXPECT_EQ(many.titles.front(), "t7");
  EXPECT_TRUE(many.prose.empty());

  // A card found by title is never listed again under prose; the open card is never listed.
  CardTiers few = find_cards(cards, "雨夜也", {}, std::string("t1"), std::nullopt, &held("雨夜也"));
  EXPECT_EQ(few.titles, (std::vector<std::string>{"both"}));
  CardTiers prose = find_cards(cards, "下着", {}, std::nullopt, std::nullopt, &held("下着"));
  EXPECT_EQ(prose.prose, (std::vector<std::string>{"p"}));
  // While the texts are still searched, the titles alone.
  EXPECT_TRUE(find_cards(cards, "下着", {}, std::nullopt, std::nullopt, nullptr).prose.empty());

  // An empty query lists recent file cards only, at most five, never the open or the other card.
  const std::vector<std::string> long_recent = {"t0", "f", "t1", "t2", "t3", "t4", "t5", "t6"};
  CardTiers empty = find_cards(cards, "", long_recent, std::string("t1"), std::string("t2"), &held(""));
  EXPECT_EQ(empty.titles, (std::vector<std::string>{"t0", "t3", "t4", "t5", "t6"}));
  EXPECT_TRUE(empty.prose.empty());
}

// The jump list has the texts searched apart from the titles: the tier it makes of that answer is
// the one the card search makes in one go.
TEST(OverlayLists, TheProseTierFromTextsMatchedApartIsTheCardSearchsOwn) {
  std::vector<Card> cards = {folder("f", "卷")};
  for (int i = 0; i < 12; ++i) cards.push_back(file("p" + std::to_string(i), "晴天 " + std::to_string(i), "那一夜下着雨"));
  cards.push_back(file("t", "下着雨", "下着雨"));
  cards.push_back(file("e", "空", ""));
  struct Case {
    const char* query;
    std::vector<std::string> recent;
    std::optional<std::string> editing;
  };
  const Case cases[] = {
      {"下着", {}, std::nullopt},                        // one title, then prose in tree order
      {"下着", {"p9", "t", "p3", "gone"}, std::nullopt},  // recent ones first, the title match once
      {"  雨 ", {"p2"}, std::string("p0")},              // trimmed; the open card never listed
      {"晴天", {"p5"}, std::nullopt},                    // a full title tier leaves no prose
      {"没有", {"p1"}, std::nullopt},                    // found nowhere
  };
  for (const Case& c : cases) {
    const TextHolders holders = data::scanned_holders(cards, c.query);
    const CardTiers whole = find_cards(cards, c.query, c.recent, c.editing, std::nullopt, &holders);
    const std::vector<std::string> titles = find_titles(cards, c.query, c.recent, c.editing, std::nullopt);
    EXPECT_EQ(titles, whole.titles) << c.query;
    const std::size_t room = titles.size() < kTiersShown ? kTiersShown - titles.size() : 0;
    std::vector<std::string> found;
    for (const std::uint32_t place : palette::text_matches(holders, cards, [&](const std::string& id) { return card_in(cards, id); },
                                                           c.editing, palette::matching_query(c.query))) {
      found.push_back(cards[place].id);
    }
    EXPECT_EQ(prose_tier(found, c.recent, titles, room), whole.prose) << c.query;
  }
}

TEST(OverlayLists, TabFilterAndScopeSteps) {
  const std::vector<Card> cards = {file("blank", "B", " \n\t"), file("full", "F", "字")};
  const std::vector<std::string> recent = {"full"};
  EXPECT_TRUE(jump_tab_passes(cards, JumpTab::all, recent, "blank"));
  EXPECT_FALSE(jump_tab_passes(cards, JumpTab::recent, recent, "blank"));
  EXPECT_TRUE(jump_tab_passes(cards, JumpTab::recent, recent, "full"));
  EXPECT_TRUE(jump_tab_passes(cards, JumpTab::empty, recent, "blank"));
  EXPECT_FALSE(jump_tab_passes(cards, JumpTab::empty, recent, "full"));

  // The highlight stops at both ends; an empty list keeps it at 0.
  EXPECT_EQ(moved_highlight(2, 3, true), 2u);
  EXPECT_EQ(moved_highlight(0, 3, false), 0u);
  EXPECT_EQ(moved_highlight(9, 3, false), 1u);
  EXPECT_EQ(moved_highlight(0, 0, true), 0u);

  // Chapter → book → all → chapter going right; the way back going left.
  EXPECT_EQ(next_find_scope(2, true), 1);
  EXPECT_EQ(next_find_scope(1, true), 0);
  EXPECT_EQ(next_find_scope(0, true), 2);
  EXPECT_EQ(next_find_scope(2, false), 0);
  EXPECT_EQ(next_find_scope(0, false), 1);
  EXPECT_EQ(next_find_scope(1, false), 2);
}

TEST(OverlayLists, CaretPlaces) {
  // Just before the line feed of a CRLF line the caret stands before the carriage return.
  EXPECT_EQ(caret_for_found("ab\r\ncd", 3), 2u);
  EXPECT_EQ(caret_for_found("ab\r\ncd", 5), 5u);
  // Characters outside the Basic Multilingual Plane are one character each.
  EXPECT_EQ(caret_for_found("😀x\n", 1), 1u);
  EXPECT_EQ(caret_for_found("abc", 99), 3u);
  // A heading's line starts the caret at its first character, not after its marks.
  const std::string text = "intro\n## 第二节\nbody";
  EXPECT_EQ(caret_for_line_of(text, 6), 6u);
  EXPECT_EQ(caret_for_line_of(text, 9), 6u);
  EXPECT_EQ(caret_for_line_of(text, 1000), 13u);
}

TEST(HitCopy, AnchorLandsOnTheMatch) {
  const std::string body = "第一句。第二句有雨。第三句也有雨。";
  struct Case {
    const char* name;
    std::string snippet;
    std::optional<std::size_t> match_start;
    std::string matched;
    std::optional<std::size_t> anchor;
  };
  const Case cases[] = {
      {"plain", "第二句有雨。", 4, "雨", 8},
      {"one ellipsis", "…第二句有雨", 5, "雨", 8},
      // The white space after the ellipsis is taken off too and must not push the anchor on.
      {"ellipsis and spaces", "…  第二句有雨", 7, "雨", 8},
      {"no match start", "…第三句", std::nullopt, "", 10},
      {"stale snippet, unique match", "旧的文字", 2, "第一", 0},
      {"stale snippet, repeated match", "旧的文字", 2, "雨", std::nullopt},
      {"nothing", "…", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hit_anchor(body, c.snippet, c.match_start, c.matched), c.anchor) << c.name;
}

TEST(HitCopy, ShowCallAndAnswer) {
  EXPECT_EQ(show_card_args("/b", "-x"), (jobs::Args{"--json", "--project", "/b", "show", "--", "-x"}));
  EXPECT_FALSE(show_card_args("", "c"));
  EXPECT_FALSE(show_card_args("/b", ""));
  const std::pair<const char*, std::optional<std::string>> answers[] = {
      {R"({"body": "正文", "content": "别的"})", "正文"},
      {R"({"content": "内容"})", "内容"},
      {R"({"body": 3, "content": "内容"})", std::nullopt},
      {R"({"title": "t"})", std::nullopt},
      {R"(["body"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [answer, text] : answers) EXPECT_EQ(show_answer_text(answer), text) << answer;
}

}  // namespace
}  // namespace tessomar_desktop::studio
