#pragma once
// What start-up finds wrong with the data folder before the window opens. Each finding is shown
// in the window and written as one line on standard error, so an author whose settings would be
// dropped in silence learns what is wrong and where.

#include <filesystem>
#include <optional>
#include <string>

namespace tessomar_desktop {

enum class StartProblem { root_through_file, root_unwritable, store_unusable };

struct StartNotice {
  StartProblem problem;
  std::string path;    // the file in the way, the data folder or the store file
  std::string detail;  // the store's own error text; empty for the folder problems
  bool operator==(const StartNotice&) const = default;
};

// Checks the data root and opens its active store once. A damaged store is refused by the store
// itself without being written.
std::optional<StartNotice> check_data_root(const std::filesystem::path& root);

// The notice's sentence in the current interface language.
std::string notice_text(const StartNotice& notice);

}  // namespace tessomar_desktop
