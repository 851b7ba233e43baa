#pragma once
// The card wall's grid without widgets: which cards a folder shows, how many columns fit, which
// row keeps the author's place when the column count changes, and the tile's age line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project/cards.h"

namespace tessomar_desktop::wall {

// Tiles never grow or shrink with what they show. A tile is as tall as its lines need in the fonts
// the window draws them in, and never less than the least height; a row is a tile and the gap
// below it.
inline constexpr int kTileWidth = 320;
inline constexpr int kTileLeastHeight = 140;
inline constexpr int kTileGap = 14;
inline constexpr int kWallSidePadding = 28;
// The first row keeps a gap's distance from the header above the grid.
inline constexpr int kWallTopPadding = kTileGap;
inline constexpr int kWallBottomPadding = 26;

// The positions in the card list of the cards directly in `folder` (the top level when none), in
// tree order, narrowed to `status` when set (a card without a status counts as a draft).
std::vector<std::size_t> wall_positions(const std::vector<tessomar_project::model::Card>& cards,
                                        const std::optional<std::string>& folder,
                                        const std::optional<std::string>& status);

// How many tiles fit across a content area `width` logical pixels wide; at least one.
std::uint64_t wall_column_count(double width);
std::uint64_t wall_row_count(std::size_t tiles, std::uint64_t columns);

// The row to scroll to the top so the first tile the author saw stays in view after the column
// count went from `before` to `after`; none when nothing moves (no tiles, no earlier count, or the
// same count). `scroll_y` is the grid's distance scrolled from the top, `row_height` a row's height
// (a tile and the gap below it).
std::optional<std::uint64_t> wall_anchor_row(std::size_t tiles, std::optional<std::uint64_t> before,
                                             std::uint64_t after, double scroll_y, int row_height);

// "Last edited …" of a tile: minutes, hours or days ago under a week, else the local date.
std::string wall_last_edited(std::uint64_t mtime_ns, std::int64_t now_ms);

}  // namespace tessomar_desktop::wall
