#pragma once
// Small pure helpers of the key handlers and views: the tree's keyboard cursor, stepping through
// cards in reading order, the line under the editor caret and what Tab means on it, Typst cards,
// and counts for display.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/cards.h"

namespace tessomar_desktop::logic {

using Card = tessomar_project::model::Card;

// What Left or Right does on the tree.
struct SideStep {
  enum class Kind : std::uint8_t { expand, collapse, to_parent, nothing };
  Kind kind = Kind::nothing;
  std::string id;  // the folder, or the parent; empty for nothing
  bool operator==(const SideStep&) const = default;
};

// The neighbour in reading order.
struct AdjacentCard {
  enum class Kind : std::uint8_t { found, no_neighbour, not_in_list };
  Kind kind = Kind::no_neighbour;
  std::string id;  // for found
  bool operator==(const AdjacentCard&) const = default;
};

// Whether the card is a Typst card.
bool is_typ_card(const std::optional<std::string>& id, const std::vector<Card>& cards);
// Decimal with a comma every three digits.
std::string with_thousands(std::uint64_t n);
SideStep tree_side_step(const std::optional<std::string>& cursor, bool is_folder, bool is_collapsed,
             const std::optional<std::string>& parent, bool right);
// A short count: "12.3K" / "1.0M" in English, "1.2 万" / "250 万" in Chinese, grouped digits up to 9,999.
std::string short_count(std::uint64_t n, bool english);
// Up or Down on the tree's rows; none at either end (no wrap).
std::optional<std::string> tree_cursor_step(const std::vector<std::string>& rows, const std::optional<std::string>& cursor,
                                    bool down);
// Empty entries stand for rows that cannot be opened and are passed over.
AdjacentCard adjacent_card(const std::vector<std::string>& ids, const std::optional<std::string>& current, bool forward);
// The byte offset where the caret's line starts, and the line (without its line feed). The caret
// is clamped to the text and must then fall on a character boundary.
std::pair<std::size_t, std::string_view> line_at_caret(std::string_view text, std::size_t caret);
// 0 plain prose, 1 list item, 2 heading, quotation or code fence.
std::uint8_t tab_action_for_line(std::string_view line);

}  // namespace tessomar_desktop::logic
