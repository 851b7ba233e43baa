/*
 * Works out page bounds from an entry count; dividing the count minus one keeps 5 entries on page
 * 0 alone.
 */
#include "desktop/cards/trash_pages.h"

#include <algorithm>

namespace tessomar_desktop::cards {

std::uint64_t trash_last_page(std::size_t n) { return n == 0 ? 0 : (n - 1) / kTrashPageSize; }

// Page 9 of 12 entries is lowered to 2 and gives [10, 12).
std::pair<std::size_t, std::size_t> trash_page_rows(std::size_t n, std::uint64_t page) {
  const std::uint64_t p = std::min(page, trash_last_page(n));
  const auto first = static_cast<std::size_t>(p * kTrashPageSize);
  return {std::min(first, n), std::min(n, first + static_cast<std::size_t>(kTrashPageSize))};
}

}  // namespace tessomar_desktop::cards
