// What the insert palette offers for a query, without widgets.

#include <gtest/gtest.h>

#include "desktop/session/tests/scanned_holders.h"
#include "desktop/palette/insert_targets.h"

namespace tessomar_desktop::palette {
namespace {

using tessomar_project::NodeKind;
using tessomar_project::model::Card;
using tessomar_workspace::corpus::CorpusHit;
using K = InsertTarget::Kind;

InsertTarget local(const char* id) { return {K::local, id, 0}; }
InsertTarget corpus(std::size_t hit) { return {K::corpus, {}, hit}; }
std::vector<InsertTarget> every_row(const InsertRows& rows) {
  std::vector<InsertTarget> out;
  for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows[i]);
  return out;
}

TEST(InsertTargets, CardsThenOtherProjectsHits) {
  const auto card = [](const char* id, NodeKind kind, const char* title, const char* body) {
    Card c;
    c.id = id;
    c.kind = kind;
    c.title = title;
    c.body = body;
    return c;
  };
  const auto hit = [](const char* path, const char* id) {
    CorpusHit h;
    h.project_path = path;
    h.card_id = id;
    return h;
  };
  const std::vector<Card> cards = {
      card("a", NodeKind::file, "Rain at Night", "first"),
      card("f", NodeKind::folder, "Rain folder", "rain"),
      card("b", NodeKind::file, "\xe6\x99\xb4", "It RAINED later"),  // 晴
      card("c", NodeKind::file, "Sun", "dry"),
      card("e", NodeKind::file, "rain, edited", ""),
  };
  // The open project was opened as /lib/here; the library records it by its resolved folder,
  // /real/here. Card x of the far project is found in two places.
  const std::vector<CorpusHit> hits = {hit("/lib/here/", "a"), hit("/lib/far", "x"), hit("/lib/here", "b"),
                                       hit("/lib/far", "x"),   hit("/real/here", "c"), hit("/lib/far", "y")};
  const std::vector<std::string> open = {"/lib/here", "/real/here"};
  struct Case {
    const char* what;
    std::string query;
    std::vector<std::string> open_roots;
    std::vector<InsertTarget> want;
  };
  const Case cases[] = {
      // Blank: every file card in tree order but the one being written; no hit, folders never.
      {"blank", "", open, {local("a"), local("b"), local("c")}},
      {"blanks and an ideographic space", " \xe3\x80\x80 ", open, {local("a"), local("b"), local("c")}},
      // The title, failing that the text, ignoring case; then the cards of other projects only, a
      // trailing separator making no difference, each card once with its first hit.
      {"title or text", " RAIN ", open, {local("a"), local("b"), corpus(1), corpus(5)}},
      {"nothing of the book", "zzz", open, {corpus(1), corpus(5)}},
      // The open project's hits under its resolved folder are its own cards too.
      {"the folder as opened only", "zzz", {"/lib/here"}, {corpus(1), corpus(4), corpus(5)}},
      // With no project open every card found is from elsewhere, still once each.
      {"no project open", "zzz", {}, {corpus(0), corpus(1), corpus(2), corpus(4), corpus(5)}},
  };
  const auto card_of = [](const std::vector<Card>& list) {
    return [&list](const std::string& id) -> const Card* {
      const auto at = std::find_if(list.begin(), list.end(), [&](const Card& c) { return c.id == id; });
      return at == list.end() ? nullptr : &*at;
    };
  };
  // The cards found by their text alone, from the cards whose text holds the query.
  const auto by_text = [&](const std::string& query, const std::optional<std::string>& editing) {
    const std::string lowered = matching_query(query);
    if (lowered.empty()) return std::vector<std::uint32_t>{};
    const data::TextHolders holders = data::scanned_holders(cards, query);
    const std::vector<std::uint32_t> matched = text_matches(holders, cards, card_of(cards), editing, lowered);
    // Walking the cards found by title beside the holders answers what matching each title does.
    const std::vector<std::uint32_t> titled = title_targets(cards, editing, query);
    EXPECT_EQ(text_matches(holders, cards, card_of(cards), editing, lowered, &titled), matched) << query;
    return matched;
  };
  // The rows as the palette puts them together: by title, then by text and other projects.
  const auto rows = [&](const std::optional<std::string>& editing, const std::string& query,
                        const std::vector<CorpusHit>& found, const std::vector<std::string>& roots) {
    return every_row(insert_targets(cards, title_targets(cards, editing, query), query, by_text(query, editing), found, roots));
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows(std::string("e"), c.query, hits, c.open_roots), c.want) << c.what;
  }
  // Without a card being written, that card is offered too.
  EXPECT_EQ(rows(std::nullopt, "edited", {}, open),
            std::vector<InsertTarget>{local("e")});
  // Found by title first, then by text: a text hit earlier in the tree comes after a title hit.
  EXPECT_EQ(rows(std::string("e"), "later", {}, open),
            std::vector<InsertTarget>{local("b")});
  EXPECT_EQ(rows(std::string("e"), "n", {}, open),
            (std::vector<InsertTarget>{local("a"), local("c"), local("b")}));
  // The highlight's row is found again among the rows, a far hit after the book's cards.
  const InsertRows again = insert_targets(cards, title_targets(cards, std::string("e"), "rain"), "rain", by_text("rain", "e"), hits, open);
  for (const InsertTarget& target : {local("b"), corpus(5)}) {
    const std::optional<std::size_t> row = again.row_of(target);
    EXPECT_TRUE(row && again[*row] == target) << target.card_id << target.hit;
  }
  EXPECT_EQ(again.row_of(local("c")), std::nullopt);
  // Holders found in a list that changed since are taken to their cards by id: a card put before
  // them or taken away moves or drops them, never names another card.
  const data::TextHolders found_before = data::scanned_holders(cards, "r");
  std::vector<Card> changed = {card("n", NodeKind::file, "New", "rain too")};
  changed.insert(changed.end(), cards.begin(), cards.end());
  std::erase_if(changed, [](const Card& c) { return c.id == "c"; });
  std::vector<std::string> moved;
  for (const std::uint32_t place : text_matches(found_before, changed, card_of(changed), std::nullopt, "r")) {
    moved.push_back(changed[place].id);
  }
  EXPECT_EQ(moved, std::vector<std::string>{"b"});
  // A search told to stop answers nothing rather than a part of its cards.
  EXPECT_EQ(data::find_holders(cards, std::nullopt, "rain", [] { return false; }), std::nullopt);
}

}  // namespace
}  // namespace tessomar_desktop::palette
