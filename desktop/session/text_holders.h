#pragma once
// Which cards of an open project hold a query in their text, without reading every card: the
// project's search index answers, through the companion, for the texts its files hold; a card whose
// text the list holds (the edited card, a text just written) is matched in that text, and what the
// index's answer leaves out, when it was cut at its limit, is read and matched here.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "desktop/jobs/jobs.h"
#include "project/cards.h"

namespace tessomar_desktop::data {

using Card = tessomar_project::model::Card;

// The file cards holding a query, in list order, and the same as a set for lookups. Not copied:
// the set views the ids.
struct TextHolders {
  explicit TextHolders(std::vector<std::string> found);
  TextHolders(const TextHolders&) = delete;
  TextHolders& operator=(const TextHolders&) = delete;
  bool holds(std::string_view id) const { return set.count(id) > 0; }

  const std::vector<std::string> ids;
  const std::unordered_set<std::string_view> set;
};

// The places the index is asked for at most: enough for the cards of any list a window shows, and
// an answer read in a few milliseconds.
inline constexpr std::size_t kIndexPlaces = 4000;

// The companion call that asks the index of the project at `root` for `lowered`.
jobs::Args index_find_args(const std::filesystem::path& root, std::string_view lowered);

// What the index answered: the cards it found in tree order, each once, and whether that is all of
// them (fewer places than asked for). None for anything but a list of hits.
struct IndexFound {
  std::vector<std::string> ids;
  bool whole = false;
};
std::optional<IndexFound> read_index_found(std::string_view answer, std::size_t asked = kIndexPlaces);

// The file cards of `cards` whose text holds `lowered` (trimmed and lower-cased, not empty), in
// list order. A card holding its text in the list is matched in it; the others as `index`
// answered, up to the last card it found when it is not whole; every other card is read
// (`text_of`) and matched; all of them without an answer. `go_on` is asked before each card: none
// once it says no.
std::optional<std::vector<std::string>> find_holders(const std::vector<Card>& cards, const std::optional<IndexFound>& index,
                                                    std::string_view lowered, const std::function<bool()>& go_on);

}  // namespace tessomar_desktop::data
