#include <gtest/gtest.h>

#include "desktop/cards/filter_memo.h"
#include "desktop/session/list_index.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/session/tests/scanned_holders.h"

using namespace tessomar_desktop::data;
using tessomar_project::NodeKind;

namespace {

Card node(std::string id, std::optional<std::string> parent, bool folder, std::string title, unsigned depth,
          std::optional<std::string> status = std::nullopt, std::string body = {}) {
  Card c;
  c.id = std::move(id);
  c.parent = std::move(parent);
  c.kind = folder ? NodeKind::folder : NodeKind::file;
  c.title = std::move(title);
  c.body = std::move(body);
  c.status = std::move(status);
  c.format = folder ? "" : "md";
  c.depth = depth;
  return c;
}

// 甲; 卷一 (乙, 子卷 (丙)); 空卷; 卷二 (丁)
std::vector<Card> book() {
  return {node("a", {}, false, "甲", 0, "定稿", "开篇 Alpha"),
          node("v1", {}, true, "卷一", 0),
          node("b", "v1", false, "乙", 1, {}, "第二 beta"),
          node("sub", "v1", true, "子卷", 1, "定稿"),
          node("c", "sub", false, "丙", 2, {}, "ALPHA 再来"),
          node("empty", {}, true, "空卷", 0),
          node("v2", {}, true, "卷二", 0),
          node("d", "v2", false, "丁", 1, "待写")};
}

std::vector<std::string> ids(const std::vector<Card>& cards, const std::vector<TreeRow>& rows) {
  std::vector<std::string> out;
  for (const TreeRow& r : rows) out.push_back(cards[r.index].id);
  return out;
}

// The rows once the texts holding the filter's text are found.
std::vector<TreeRow> rows_of(const std::vector<Card>& cards, const IdSet& collapsed, std::string_view text,
                             const std::optional<std::string>& status) {
  const TextHolders holders = scanned_holders(cards, text);
  return tree_row_items(cards, collapsed, text, status, &holders);
}

}  // namespace

TEST(TreeRows, TreeOrderWithDepthAndFolds) {
  const std::vector<Card> cards = book();
  const std::vector<TreeRow> open = rows_of(cards, {}, "", std::nullopt);
  EXPECT_EQ(ids(cards, open), (std::vector<std::string>{"a", "v1", "b", "sub", "c", "empty", "v2", "d"}));
  EXPECT_EQ(open[1], (TreeRow{1, 0, true, true}));
  EXPECT_EQ(open[4], (TreeRow{4, 2, false, false}));
  // An empty folder is a folder row without children.
  EXPECT_EQ(open[5], (TreeRow{5, 0, true, false}));
  EXPECT_EQ(row_element_id(open[1]), "folder-1");
  EXPECT_EQ(row_element_id(open[4]), "leaf-4");

  // Folding hides a subtree, deeper folds inside it included; a folded empty folder hides nothing.
  const std::vector<TreeRow> folded = rows_of(cards, {"sub", "v2", "empty"}, "", std::nullopt);
  EXPECT_EQ(ids(cards, folded), (std::vector<std::string>{"a", "v1", "b", "sub", "empty", "v2"}));
  EXPECT_EQ(ids(cards, rows_of(cards, {"v1", "sub"}, "", std::nullopt)),
            (std::vector<std::string>{"a", "v1", "empty", "v2", "d"}));
  EXPECT_EQ(row_of(cards, folded, "v2"), std::optional<std::size_t>(5));
  EXPECT_EQ(row_of(cards, folded, "d"), std::nullopt);
}

TEST(TreeRows, FiltersGiveAFlatListOfMatches) {
  const std::vector<Card> cards = book();
  struct Case {
    const char* text;
    std::optional<std::string> status;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // Title or body, any letter case, inside folded folders too; only cards match a text.
      {"alpha", std::nullopt, {"a", "c"}},
      {"  乙 ", std::nullopt, {"b"}},
      {"卷", std::nullopt, {}},
      // A status alone keeps folders too; no status counts as a draft.
      {"", std::string("定稿"), {"a", "sub"}},
      {"", std::string("草稿"), {"v1", "b", "c", "empty", "v2"}},
      {"alpha", std::string("定稿"), {"a"}},
      {"nothing", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const std::vector<TreeRow> rows = rows_of(cards, {"v1", "sub", "v2"}, c.text, c.status);
    EXPECT_EQ(ids(cards, rows), c.want) << c.text;
    for (const TreeRow& r : rows) EXPECT_EQ(r, (TreeRow{r.index, 0, false, false})) << c.text;
  }
  EXPECT_FALSE(tree_filtered("   ", std::nullopt));

  // Capitals outside ASCII are folded too, and a large tree keeps tree order.
  std::vector<Card> many;
  for (int i = 0; i < 5000; ++i) {
    const std::string body = i % 1000 == 7 ? "全角ＡＢＣ与 ΣΟΦΙΑ" : "只有汉字，没有字母。";
    many.push_back(node("n" + std::to_string(i), {}, false, "卡" + std::to_string(i), 0, {}, body));
  }
  const std::vector<std::string> sevens{"n7", "n1007", "n2007", "n3007", "n4007"};
  EXPECT_EQ(ids(many, rows_of(many, {}, "ａｂ", std::nullopt)), sevens);
  EXPECT_EQ(ids(many, rows_of(many, {}, "σοφ", std::nullopt)), sevens);
  EXPECT_EQ(rows_of(many, {}, "卡4999", std::nullopt).size(), 1U);
  EXPECT_TRUE(tree_filtered("", std::string("归档")));
}

TEST(TreeRows, IndentKeepsTheTitleRoomInANarrowSidebar) {
  struct Case {
    bool folder;
    unsigned depth;
    float width;
    float want;
  };
  const Case cases[] = {
      {false, 0, 248, 50}, {false, 2, 248, 90}, {true, 0, 248, 30},  {true, 2, 248, 70},
      {false, 9, 248, 118}, {true, 9, 248, 98}, {false, 9, 150, 50}, {true, 9, 150, 30},
  };
  for (const Case& c : cases) EXPECT_EQ(row_indent(c.folder, c.depth, c.width), c.want) << c.depth << " " << c.width;
}

TEST(TreeRows, DisplayTitleWithAndWithoutExtensions) {
  struct Case {
    const char* title;
    std::optional<std::string_view> format;
    bool show;
    const char* want;
  };
  const Case cases[] = {
      {"Intro", "md", true, "Intro.md"},
      {"notes.MD", "md", true, "notes.MD"},
      {"Intro", std::nullopt, true, "Intro"},
      {"notes.txt", "md", false, "notes"},
      {"notes.MD", "md", false, "notes"},
      {"draft.typ", "typ", false, "draft"},
      {".md", "md", false, ".md"},
      {"v1.2", "md", false, "v1.2"},
      {"甲.md", std::nullopt, false, "甲"},
  };
  for (const Case& c : cases) EXPECT_EQ(leaf_display_title(c.title, c.format, c.show), c.want) << c.title;
  EXPECT_FALSE(show_file_ext(std::nullopt));
  EXPECT_FALSE(show_file_ext(std::string(" ")));
  EXPECT_FALSE(show_file_ext(std::string("0")));
  EXPECT_TRUE(show_file_ext(std::string("1")));
}

TEST(FilterMemo, EveryAnswerIsTheFreshOneWhileTypingOnAndBack) {
  std::vector<Card> cards = book();
  FilterMemo memo;
  struct Step {
    const char* text;
    std::optional<std::string> status;
  };
  // Typing on narrows the last answer; deleting back, another status and a text that holds no
  // earlier one are answered afresh or from what was kept.
  const Step steps[] = {{"a", std::nullopt},   {"al", std::nullopt},  {"alph", std::nullopt}, {"Alpha", std::nullopt},
                        {"al", std::nullopt},  {"l", std::nullopt},   {"", std::string("定稿")},  {"a", std::string("定稿")},
                        {"al", std::string("定稿")}, {"al", std::nullopt}, {"第二", std::nullopt}, {"第二 b", std::nullopt}};
  const auto filtered = [&memo](const std::vector<Card>& list, std::uint64_t revision, std::string_view text,
                                const std::optional<std::string>& status) {
    const TextHolders holders = scanned_holders(list, text);
    return memo.filtered(list, revision, text, status, &holders, true);
  };
  for (const Step& s : steps) {
    const TextHolders holders = scanned_holders(cards, s.text);
    EXPECT_EQ(filtered(cards, 1, s.text, s.status), filtered_cards(cards, s.text, s.status, &holders)) << s.text;
  }
  // A changed list is searched again once its revision is raised.
  cards[2].body = "alpha now";
  EXPECT_EQ(filtered(cards, 2, "alph", std::nullopt), (std::vector<std::size_t>{0, 2, 4}));
  // Another list at the same revision is not taken for the one asked before.
  std::vector<Card> other = book();
  other.pop_back();
  EXPECT_EQ(filtered(other, 2, "alph", std::nullopt), (std::vector<std::size_t>{0, 4}));
  // An answer given while the texts are still searched is not kept: once they are found, the
  // cards found by their text come in.
  std::vector<Card> fresh = book();
  EXPECT_TRUE(memo.filtered(fresh, 3, "alpha", std::nullopt, nullptr, false).empty());
  EXPECT_EQ(filtered(fresh, 3, "alpha", std::nullopt), (std::vector<std::size_t>{0, 4}));
}

// The index answers as the plain walks do, and follows the list only through its revision.
TEST(ListIndex, AnswersAsTheWalksAndFollowsTheRevision) {
  std::vector<Card> cards = book();
  ListIndex index;
  for (const IdSet& folded : std::vector<IdSet>{{}, {"sub", "v2", "empty"}, {"v1", "sub"}, {"v1", "empty", "v2", "sub"}}) {
    EXPECT_EQ(index.visible_rows(cards, 1, folded), visible_rows(cards, folded));
    EXPECT_EQ(index.all_collapsed(cards, 1, folded), all_collapsed(cards, folded));
  }
  // Nodes directly in a node: a folder's deeper cards are its sub-folder's, not its own.
  const std::pair<std::size_t, std::size_t> counts[] = {{0, 0}, {1, 2}, {3, 1}, {5, 0}, {6, 1}, {99, 0}};
  for (const auto& [at, n] : counts) EXPECT_EQ(index.child_count(cards, 1, at), n) << at;
  ASSERT_NE(index.find(cards, 1, "c"), nullptr);
  EXPECT_EQ(index.find(cards, 1, "c")->title, "丙");
  EXPECT_EQ(index.find(cards, 1, "gone"), nullptr);

  // A new list at a new revision is indexed anew, even where it reuses the old one's storage.
  cards.erase(cards.begin() + 2);
  cards.push_back(node("e", "v2", false, "戊", 1));
  EXPECT_EQ(index.find(cards, 2, "e")->title, "戊");
  EXPECT_EQ(index.find(cards, 2, "b"), nullptr);
  EXPECT_EQ(index.visible_rows(cards, 2, {"v2"}), visible_rows(cards, {"v2"}));
  EXPECT_EQ(index.child_count(cards, 2, 5), 2U);

  // Texts changed in place keep the index; a change it missed before is not carried over.
  cards[0].body = "新";
  index.texts_changed(cards, 3);
  EXPECT_EQ(index.find(cards, 3, "a"), &cards[0]);
  cards.erase(cards.begin());
  cards.push_back(node("f", {}, false, "己", 0));
  index.texts_changed(cards, 5);
  EXPECT_EQ(index.find(cards, 5, "f")->title, "己");
  EXPECT_EQ(index.find(cards, 5, "a"), nullptr);
}

// A list large enough that ids collide in the index and that it is indexed on several threads,
// where a folder's cards are broken up by a sub-folder's and one id is listed twice, far apart:
// every id finds its first card, and folding any folder hides what the plain walk hides.
TEST(ListIndex, ManyCardsSplitSiblingsAndARepeatedId) {
  std::vector<Card> cards;
  IdSet folded;
  for (int f = 0; f < 2000; ++f) {
    const std::string folder = "v" + std::to_string(f);
    const std::string sub = folder + "s";
    cards.push_back(node(folder, {}, true, folder, 0));
    cards.push_back(node(folder + "a", folder, false, "甲", 1));
    cards.push_back(node(sub, folder, true, "子卷", 1));
    cards.push_back(node(sub + "a", sub, false, "乙", 2));
    cards.push_back(node(folder + "b", folder, false, "丙", 1));
    folded.insert(f % 2 ? folder : sub);
  }
  cards.push_back(node("v7a", {}, false, "重复", 0));
  ListIndex index;
  EXPECT_EQ(index.visible_rows(cards, 1, folded), visible_rows(cards, folded));
  EXPECT_EQ(index.all_collapsed(cards, 1, folded), all_collapsed(cards, folded));
  for (std::size_t i = 0; i + 1 < cards.size(); ++i)
    ASSERT_EQ(index.find(cards, 1, cards[i].id), &cards[i]) << cards[i].id;
  EXPECT_EQ(index.find(cards, 1, "v7a"), &cards[36]);
  EXPECT_EQ(index.find(cards, 1, "v7"), &cards[35]);
  EXPECT_EQ(index.child_count(cards, 1, 35), 3U);
  EXPECT_EQ(index.child_count(cards, 1, 37), 1U);
}
