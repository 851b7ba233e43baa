#pragma once
// The imagery of an analysis report gathered for display: items grouped by the major category their
// label begins with, and how many capsules a group shows before the rest is counted on a "+N" chip.
// Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/ai/ai_result.h"

namespace tessomar_desktop::ai {

// A group shows at most this many capsules; the rest are counted on one chip.
inline constexpr std::size_t kCapsulesShown = 8;

struct ImageryEntry {
  std::string word;
  std::uint64_t count = 0;
  bool operator==(const ImageryEntry&) const = default;
};

struct ImageryGroup {
  std::string major;  // may be empty: the group is then drawn without a header
  std::vector<ImageryEntry> entries;
  bool operator==(const ImageryGroup&) const = default;
};

// The groups in order of first appearance of their major category: the part of imagery_label before
// its first "·", trimmed (the whole label, trimmed, when it has none), matched exactly; worded in
// the interface language of the call.
std::vector<ImageryGroup> group_by_major(const std::vector<ImageryItem>& items);

// The rhythm figures as the report line shows them: the average in the shortest decimal form that
// reads back as the same number, the shares as whole percentages.
std::string shortest_decimal(double value);
std::string whole_percent(double share);

}  // namespace tessomar_desktop::ai
