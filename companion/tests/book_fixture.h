#pragma once
// A small project for the search tests: Chinese, Latin in mixed case, punctuation, line ends of
// both kinds, characters outside the Basic Multilingual Plane, nested folders and a long line.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "project/project.h"

namespace tsm_test {

inline const std::vector<std::pair<std::string, std::string>>& book_files() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"第一章/雨夜.md", "夜里听雨声。\n雨声淅沥，雨落在窗上。\r\n窗外的雨。\n"},
      {"第一章/Rain.md", "Rain drops on the RAIN-soaked roof; rain, rain.\n"},
      {"第二章/小节/标点.md", "他说：“你好！”——然后走了……\n“你好”二字。\n"},
      {"第二章/小节/Emoji.md", "\U0001F327雨\U0001F600雨\n"},
      {"corpus.md", "The corpus of --all words: aa aaa aaaa.\n"},
      {"长文.md", std::string(60, 'x') + "雨" + std::string(80, 'y') + "雨\n"},
  };
  return files;
}

// What the application does after files changed: reads the folder and records the tree again.
inline tessomar_project::Project rescan(const std::filesystem::path& root) {
  auto p = tessomar_project::Project::open_impl(root, false);
  EXPECT_TRUE(p) << (p ? "" : p.error().to_string());
  return std::move(p).value();
}

// Writes the files into a new project at `root` and opens it once, which records the tree.
inline void make_book(const std::filesystem::path& root, const std::string& title = "书") {
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root, title));
  for (const auto& [rel, text] : book_files()) {
    std::filesystem::create_directories((root / rel).parent_path());
    write_file(root / rel, text);
  }
  rescan(root);
}

}  // namespace tsm_test
