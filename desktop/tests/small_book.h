#pragma once
// The small project the window tests open: 甲, 卷一 (乙, 丙), 卷二 (丁), each card holding
// "<title>的正文".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/tests/support.h"
#include "project/project.h"

namespace tsm_desktop_test {

inline void write_small_book(const std::filesystem::path& root, const std::string& title) {
  EXPECT_TRUE(tessomar_project::Project::write_scaffold(root, title));
  tsm_test::write_file(root / "甲.md", "甲的正文\n");
  std::filesystem::create_directories(root / "卷一");
  tsm_test::write_file(root / "卷一" / "乙.md", "乙的正文\n");
  tsm_test::write_file(root / "卷一" / "丙.md", "丙的正文\n");
  std::filesystem::create_directories(root / "卷二");
  tsm_test::write_file(root / "卷二" / "丁.md", "丁的正文\n");
}

// The id of the first card titled `title`; a failure of the test when there is none.
inline std::string card_id(const std::vector<tessomar_project::model::Card>& cards, std::string_view title) {
  for (const auto& c : cards) {
    if (c.title == title) return c.id;
  }
  ADD_FAILURE() << "no card " << title;
  return {};
}

}  // namespace tsm_desktop_test
