#pragma once
// The cards whose text holds a query found by reading every card, as the window finds them when
// the search index gives no answer: what lists and filters are handed in tests without a companion.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "desktop/session/text_holders.h"

namespace tessomar_desktop::data {

inline TextHolders scanned_holders(const std::vector<Card>& cards, std::string_view query) {
  const std::string lowered = tessomar_common::utf8::to_lower(tessomar_common::utf8::trim(query));
  return TextHolders(find_holders(cards, std::nullopt, lowered, [] { return true; }).value_or(HolderList{}));
}

}  // namespace tessomar_desktop::data
