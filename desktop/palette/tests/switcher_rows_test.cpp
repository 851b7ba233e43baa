// The project switcher's rows, without widgets.

#include <gtest/gtest.h>

#include "desktop/palette/switcher_rows.h"

namespace tessomar_desktop::palette {
namespace {

std::vector<tessomar_workspace::projects::ProjectMeta> library_of(int n) {
  std::vector<tessomar_workspace::projects::ProjectMeta> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({"/p/" + std::to_string(i), "T" + std::to_string(i), {}, {}, "", {}, {}});
  return rows;
}

std::vector<std::string> keys_of(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows) {
  std::vector<std::string> keys;
  for (const auto& r : rows) keys.push_back(r.root);
  return keys;
}

TEST(SwitcherRows, OpenProjectIsAlwaysListedAndAtMostFourRows) {
  const auto rows = library_of(6);
  const auto keys = keys_of(rows);
  const OpenProjectRow fifth{"/p/5", "/p/5", "T5"};
  EXPECT_EQ(switcher_rows(rows, keys, &fifth),
            (std::vector<SwitcherRow>{{"/p/5", "T5", true}, {"/p/1", "T1", false}, {"/p/2", "T2", false}, {"/p/3", "T3", false}}));

  const OpenProjectRow second{"/p/2", "/p/2", "T2"};
  EXPECT_EQ(switcher_rows(rows, keys, &second),
            (std::vector<SwitcherRow>{{"/p/1", "T1", false}, {"/p/2", "T2", true}, {"/p/3", "T3", false}, {"/p/4", "T4", false}}));

  // Opened from outside the library, under a key no row has but a root one of them shares.
  const OpenProjectRow outside{"key-x", "/p/3", "X"};
  EXPECT_EQ(switcher_rows(rows, keys, &outside),
            (std::vector<SwitcherRow>{{"/p/3", "X", true}, {"/p/1", "T1", false}, {"/p/2", "T2", false}, {"/p/4", "T4", false}}));

  EXPECT_EQ(switcher_rows(library_of(2), keys_of(library_of(2)), nullptr),
            (std::vector<SwitcherRow>{{"/p/1", "T1", false}, {"/p/2", "T2", false}}));
  // Keys shorter than the rows cut the walk.
  EXPECT_EQ(switcher_rows(rows, {"/p/1"}, nullptr).size(), 1u);
  EXPECT_TRUE(switcher_rows({}, {}, nullptr).empty());
}

}  // namespace
}  // namespace tessomar_desktop::palette
