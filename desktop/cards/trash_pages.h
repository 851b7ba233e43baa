#pragma once
// The pages the trash lists are shown in: the card trash beside the tree and on the trash page, the
// trashed projects on the trash page.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tessomar_desktop::cards {

// Rows per page of each trash list.
inline constexpr std::uint64_t kTrashPageSize = 5;
// The last page of a list of `n` entries (0 for an empty list).
std::uint64_t trash_last_page(std::size_t n);
// The list indexes [first, end) that page `page` shows, the page lowered to the last one.
std::pair<std::size_t, std::size_t> trash_page_rows(std::size_t n, std::uint64_t page);

}  // namespace tessomar_desktop::cards
