#include "desktop/ai/imagery.h"

#include <charconv>
#include <cmath>

#include "common/utf8.h"

namespace tessomar_desktop::ai {

std::vector<ImageryGroup> group_by_major(const std::vector<ImageryItem>& items) {
  std::vector<ImageryGroup> groups;
  for (const ImageryItem& item : items) {
    const std::string label = imagery_label(item);
    const std::size_t dot = label.find("\u00b7");
    const std::string major(tessomar_common::utf8::trim(std::string_view(label).substr(0, dot)));
    auto group = groups.begin();
    while (group != groups.end() && group->major != major) ++group;
    if (group == groups.end()) group = groups.insert(groups.end(), ImageryGroup{major, {}});
    group->entries.push_back(ImageryEntry{item.word, item.count});
  }
  return groups;
}

std::string shortest_decimal(double value) {
  // Plain digits (never an exponent), as few as read back as the same number; a double needs at
  // most 309 digits before the point and 767 after it.
  char digits[1100];
  const auto [end, failed] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (failed != std::errc()) return "0";
  return std::string(digits, end);
}

std::string whole_percent(double share) { return std::to_string(static_cast<long long>(std::llround(share * 100))); }

}  // namespace tessomar_desktop::ai
