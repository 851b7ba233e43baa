/*
 * Works out which cards a shift-click picks. range_ids cuts the slice of the display order,
 * range_cards keeps the file cards in it, and selection_after_range joins picked ids to the held
 * ones without repeats. The functions work on their arguments alone and share no state.
 */
#include "desktop/cards/range_select.h"

#include <algorithm>
#include <iterator>

namespace tessomar_desktop {

std::vector<std::string> range_ids(const std::vector<std::string>& order, const std::optional<std::string>& anchor,
                                    const std::string& target) {
  const auto j = std::find(order.begin(), order.end(), target);
  if (j == order.end()) return {};
  const auto k = anchor ? std::find(order.begin(), order.end(), *anchor) : order.end();
  if (k == order.end()) return {target};
  // Puts the two ends in display order, so anchor d and target b over a, b, c, d still give b, c,
  // d. Both were found by now, so hi is never end() and the step past it is valid.
  const auto [lo, hi] = std::minmax(j, k);
  return std::vector<std::string>(lo, std::next(hi));
}

std::vector<std::string> selection_after_range(const RangeAnchor& anchor, const std::vector<std::string>& picked) {
  std::vector<std::string> out;
  auto add = [&out](const std::string& id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const std::string& id : anchor.held) add(id);
  for (const std::string& id : picked) add(id);
  return out;
}

namespace data {

std::vector<std::string> range_cards(const std::vector<Card>& cards, const std::vector<std::string>& order,
                                      const std::optional<std::string>& anchor, const std::string& clicked) {
  std::vector<std::string> out;
  // Ids missing from cards drop out along with the folders. The id is moved away only after the
  // lookup that reads it.
  for (std::string& id : range_ids(order, anchor, clicked)) {
    const auto c = std::find_if(cards.begin(), cards.end(), [&id](const Card& card) { return card.id == id; });
    if (c != cards.end() && c->kind == tessomar_project::NodeKind::file) out.push_back(std::move(id));
  }
  return out;
}

}  // namespace data

}  // namespace tessomar_desktop
