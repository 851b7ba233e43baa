#pragma once
// Shift-click range selection: the items between an anchor and the clicked item in display order,
// added to the selection held when the anchor was set.

#include <optional>
#include <string>
#include <vector>

namespace tessomar_desktop {

// The anchor of shift-click ranges and a copy of the selection at the moment it was set; the copy
// does not follow later changes of the live selection.
struct 连选锚 {
  std::string anchor_id;
  std::vector<std::string> held;
  bool operator==(const 连选锚&) const = default;
};

// The slice of `order` between the anchor and the target, both included, in display order; the
// target alone when the anchor is absent or not shown; empty when the target is not shown.
std::vector<std::string> 连选出哪几个(const std::vector<std::string>& order, const std::optional<std::string>& anchor,
                                    const std::string& target);
// The held selection, then the ids of `picked` not already in it.
std::vector<std::string> 连选之后的选中集(const 连选锚& anchor, const std::vector<std::string>& picked);

}  // namespace tessomar_desktop
