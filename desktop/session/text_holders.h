#pragma once
// Which cards of an open project hold a query in their text, without reading every card: the
// project's search index answers, through the companion, for the texts its files hold; a card whose
// text the list holds (the edited card, a text just written) is matched in that text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/jobs/jobs.h"
#include "project/cards.h"

namespace tessomar_desktop::data {

using Card = tessomar_project::model::Card;

// The file cards holding a query as found in one card list: their ids in list order and, beside
// each, its place in that list (none when not known), so the palettes go from a holder to its card
// without a lookup by id while the list is the one searched.
struct HolderList {
  std::vector<std::string> ids;
  std::vector<std::uint32_t> places;
};

// The file cards holding a query, in list order, and the same as a set for lookups: a table of
// their numbers in `ids`, open-addressed by each id's hash, since a node for each of 100,000 ids
// cost more than the rest of the answer's work together. Not copied: the table reads the ids.
struct TextHolders {
  explicit TextHolders(HolderList found);
  TextHolders(const TextHolders&) = delete;
  TextHolders& operator=(const TextHolders&) = delete;
  bool holds(std::string_view id) const;
  // The card of holder `k` in `cards`: at its place when the card there still has its id, else
  // found by `card_of` (a list changed since the search); null for a card no longer listed.
  template <typename CardOf>
  const Card* card_in(const std::vector<Card>& cards, std::size_t k, const CardOf& card_of) const {
    if (k < places.size() && places[k] < cards.size() && cards[places[k]].id == ids[k]) return &cards[places[k]];
    return card_of(ids[k]);
  }

  const std::vector<std::string> ids;
  const std::vector<std::uint32_t> places;

 private:
  // Each slot holds one more than the number of an id in `ids`, or 0; at least twice as many slots
  // as ids, so a probe meets an empty slot soon.
  std::vector<std::uint32_t> slots_;
};

// The companion call that asks the index of the project at `root` which cards hold `lowered`: the
// ids of every one of them, framed (common/id_frame.h), with no places or counts, so a query nearly
// every card holds is answered as fast as a rare one. `followed` when the window watches the folder
// and every change it sees is in tree.yaml before its list changes (and so before it asks again):
// then the cards are taken as tree.yaml records them, with no card's file stated, since the answer
// is read against that same list.
jobs::Args index_find_args(const std::filesystem::path& root, std::string_view lowered, bool followed);

// What the index answered: every card it holds that holds the query, in tree order, as the frame
// gives them (find_holders takes an id named twice once). None for anything but one whole frame.
struct IndexFound {
  std::vector<std::string> ids;
};
std::optional<IndexFound> read_index_found(std::string_view answer);

// The file cards of `cards` whose text holds `lowered` (trimmed and lower-cased, not empty), in
// list order. A card holding its text in the list is matched in it; the others as `index`
// answered, or, without an answer, read (`text_of`) and matched. `go_on` is asked before each card: none
// once it says no.
std::optional<HolderList> find_holders(const std::vector<Card>& cards, const std::optional<IndexFound>& index,
                                                    std::string_view lowered, const std::function<bool()>& go_on);

}  // namespace tessomar_desktop::data
