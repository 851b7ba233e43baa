// The card wall's grid: its columns, the row that keeps the author's place, and which cards a
// folder shows.

#include <gtest/gtest.h>

#include "desktop/wall/wall_geometry.h"

namespace tessomar_desktop::wall {
namespace {

using tessomar_project::NodeKind;
using tessomar_project::model::Card;

Card card(std::string id, std::optional<std::string> parent, std::optional<std::string> status,
          NodeKind kind = NodeKind::file) {
  Card c;
  c.id = std::move(id);
  c.parent = std::move(parent);
  c.status = std::move(status);
  c.kind = kind;
  return c;
}

TEST(WallGeometry, ColumnsByContentWidth) {
  const std::pair<double, std::uint64_t> cases[] = {{916, 2}, {1043, 2}, {1044, 3}, {375, 1}, {0, 1}, {-500, 1}, {2000, 5}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(wall_column_count(width), columns) << width;
  EXPECT_EQ(wall_row_count(7, 3), 3u);
  EXPECT_EQ(wall_row_count(6, 3), 2u);
  EXPECT_EQ(wall_row_count(0, 3), 0u);
}

TEST(WallGeometry, AnchorKeepsTheFirstTileSeenInView) {
  struct Case {
    const char* name;
    std::size_t tiles;
    std::optional<std::uint64_t> before;
    std::uint64_t after;
    double scroll_y;
    std::optional<std::uint64_t> row;
    int row_height = 154;
  };
  const Case cases[] = {
      // Row 2 of three columns starts with tile 6, which is row 3 of two columns.
      {"narrower", 20, 3, 2, 2 * 154.0, 3},
      {"wider", 20, 2, 3, 3 * 154.0 + 40, 2},
      {"clamped to the last tile", 5, 3, 2, 10 * 154.0, 2},
      {"same count", 20, 3, 3, 500, std::nullopt},
      {"no earlier count", 20, std::nullopt, 2, 500, std::nullopt},
      {"no tiles", 0, 3, 2, 500, std::nullopt},
      {"scrolled above the top", 20, 3, 2, -80, 0},
      // Rows as tall as the window's fonts make them: 341 down is row 1 of rows 171 high, though
      // it would be row 2 of rows 154 high.
      {"taller rows", 20, 3, 2, 2 * 171.0, 3, 171},
      {"taller rows, just above", 20, 3, 2, 2 * 171.0 - 1, 1, 171},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wall_anchor_row(c.tiles, c.before, c.after, c.scroll_y, c.row_height), c.row) << c.name;
  }
}

TEST(WallGeometry, PositionsAreTheFolderChildrenThroughTheStatusFilter) {
  const std::vector<Card> cards = {
      card("a", {}, {}), card("f", {}, {}, NodeKind::folder), card("b", "f", "定稿"), card("c", "f", {}), card("d", {}, "定稿"),
  };
  EXPECT_EQ(wall_positions(cards, std::nullopt, std::nullopt), (std::vector<std::size_t>{0, 1, 4}));
  EXPECT_EQ(wall_positions(cards, std::string("f"), std::nullopt), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(wall_positions(cards, std::string("f"), std::string("草稿")), (std::vector<std::size_t>{3}));
  EXPECT_EQ(wall_positions(cards, std::string("gone"), std::nullopt), (std::vector<std::size_t>{}));
}

}  // namespace
}  // namespace tessomar_desktop::wall
