/*
 * Finds the cards whose text contains a query and keeps the answer ready for lookups by id.
 * index_find_args builds the search command, read_index_found decodes its reply, and find_holders
 * merges that reply with the texts the list already has in memory. The resulting HolderList is
 * moved into TextHolders, which hashes its ids once and afterwards only reads them.
 */
#include "desktop/session/text_holders.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "common/id_frame.h"
#include "common/utf8.h"
#include "desktop/session/card_list.h"
#include "desktop/session/card_texts.h"

namespace tessomar_desktop::data {

namespace {

std::size_t slot_of(std::string_view id, std::size_t mask) { return std::hash<std::string_view>{}(id) & mask; }

}  // namespace

TextHolders::TextHolders(HolderList found) : ids(std::move(found.ids)), places(std::move(found.places)) {
  // A power of two lets the mask stand in for a modulo: 100 ids give 200, rounded up to 256 slots.
  // The slots left empty are what end the probe loops here and in holds.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(16, ids.size() * 2)), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    std::size_t at = slot_of(ids[k], mask);
    while (slots_[at] != 0 && ids[slots_[at] - 1] != ids[k]) at = (at + 1) & mask;
    // A repeated id stops at its first entry and takes no second slot.
    if (slots_[at] == 0) slots_[at] = static_cast<std::uint32_t>(k + 1);
  }
}

bool TextHolders::holds(std::string_view id) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = slot_of(id, mask); slots_[at] != 0; at = (at + 1) & mask) {
    if (ids[slots_[at] - 1] == id) return true;
  }
  return false;
}

jobs::Args index_find_args(const std::filesystem::path& root, std::string_view lowered, bool followed) {
  jobs::Args args = {"--json", "--project", tessomar_common::utf8::lossy(root.native()), "find", "--ids"};
  if (followed) args.emplace_back("--as-recorded");
  args.insert(args.end(), {"--", std::string(lowered)});
  return args;
}

std::optional<IndexFound> read_index_found(std::string_view answer) {
  std::optional<std::vector<std::string>> read = tessomar_common::read_id_frame(answer);
  if (!read) return std::nullopt;
  return IndexFound{std::move(*read)};
}

std::optional<HolderList> find_holders(const std::vector<Card>& cards, const std::optional<IndexFound>& index,
                                                    std::string_view lowered, const std::function<bool()>& go_on) {
  // The index lists its cards in tree order, as the list does while the two agree: then a walk side
  // by side tells every card's answer without a set of 100,000 ids. The set is made only when an
  // index card is not met in that order (a card moved or gone since the index was written).
  std::vector<bool> in_index;
  std::unordered_set<std::string_view> found;
  if (index) {
    in_index.resize(cards.size());
    std::size_t next = 0;
    for (std::size_t place = 0; place < cards.size() && next < index->ids.size(); ++place) {
      if (cards[place].kind == tessomar_project::NodeKind::file && cards[place].id == index->ids[next]) {
        in_index[place] = true;
        ++next;
      }
    }
    // Ids left over mean the walk got stuck: an index of a, c, b against a list of a, b, c never
    // meets b. Clearing in_index also tells the loop below to ask the set instead.
    if (next < index->ids.size()) {
      in_index.clear();
      found.reserve(index->ids.size());
      for (const std::string& id : index->ids) found.insert(id);
    }
  }
  HolderList out;
  for (std::size_t place = 0; place < cards.size(); ++place) {
    const Card& card = cards[place];
    if (card.kind != tessomar_project::NodeKind::file) continue;
    // A refusal discards the holders found so far, so a partial list is never returned.
    if (!go_on()) return std::nullopt;
    bool holds = false;
    // An empty body means the text is not held here, so the index or a read decides.
    if (!card.body.empty()) {
      holds = text_holds(card.body, lowered);
    } else if (index) {
      holds = in_index.empty() ? found.count(card.id) > 0 : in_index[place];
    } else {
      holds = text_holds(text_of(card), lowered);
    }
    if (holds) {
      out.ids.push_back(card.id);
      out.places.push_back(static_cast<std::uint32_t>(place));
    }
  }
  return out;
}

}  // namespace tessomar_desktop::data
