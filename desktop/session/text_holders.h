#pragma once
// Which cards of an open project hold a query in their text, without reading every card: the
// project's search index answers, through the companion, for the texts its files hold; a card whose
// text the list holds (the edited card, a text just written) is matched in that text.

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

// The companion call that asks the index of the project at `root` which cards hold `lowered`: every
// one of them with its count of places, and no places, so a query nearly every card holds is
// answered as fast as a rare one.
jobs::Args index_find_args(const std::filesystem::path& root, std::string_view lowered);

// What the index answered: every card it holds that holds the query, in tree order, each once. None
// for anything but a list of cards and counts.
struct IndexFound {
  std::vector<std::string> ids;
};
std::optional<IndexFound> read_index_found(std::string_view answer);

// The file cards of `cards` whose text holds `lowered` (trimmed and lower-cased, not empty), in
// list order. A card holding its text in the list is matched in it; the others as `index`
// answered, or, without an answer, read (`text_of`) and matched. `go_on` is asked before each card: none
// once it says no.
std::optional<std::vector<std::string>> find_holders(const std::vector<Card>& cards, const std::optional<IndexFound>& index,
                                                    std::string_view lowered, const std::function<bool()>& go_on);

}  // namespace tessomar_desktop::data
