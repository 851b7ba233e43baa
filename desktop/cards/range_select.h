#pragma once
// Shift-click range selection: the items between an anchor and the clicked item in display order,
// added to the selection held when the anchor was set.

#include <optional>
#include <string>
#include <vector>

#include "desktop/session/card_list.h"

namespace tessomar_desktop {

// The anchor of shift-click ranges and a copy of the selection at the moment it was set; the copy
// does not follow later changes of the live selection.
struct RangeAnchor {
  std::string anchor_id;
  std::vector<std::string> held;
  bool operator==(const RangeAnchor&) const = default;
};

// The slice of `order` between the anchor and the target, both included, in display order; the
// target alone when the anchor is absent or not shown; empty when the target is not shown.
std::vector<std::string> range_ids(const std::vector<std::string>& order, const std::optional<std::string>& anchor,
                                    const std::string& target);
// The held selection, then the ids of `picked` not already in it.
std::vector<std::string> selection_after_range(const RangeAnchor& anchor, const std::vector<std::string>& picked);

namespace data {

// The file cards of the shift-click range from `anchor` to `clicked` over the display order.
std::vector<std::string> range_cards(const std::vector<Card>& cards, const std::vector<std::string>& order,
                                      const std::optional<std::string>& anchor, const std::string& clicked);

}  // namespace data

}  // namespace tessomar_desktop
