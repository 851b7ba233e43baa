#pragma once
// What start-up finds wrong with the data folder before the window opens. Each finding is shown
// in the window and written as one line on standard error, so an author whose settings would be
// dropped in silence learns what is wrong and where.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tessomar_desktop {

// store_set_aside: the store was damaged, so it was set aside and a new one started (`path` names
// the set-aside file, `projects` how many the new one lists).
enum class StartProblem { root_through_file, root_unwritable, store_unusable, store_set_aside };

struct StartNotice {
  StartProblem problem;
  std::string path;    // the file in the way, the data folder or the store file
  std::string detail;  // the store's own error text; empty for the folder problems
  std::size_t projects = 0;
  bool operator==(const StartNotice&) const = default;
};

// Checks the data root and opens its active store once. A damaged store, which the store itself
// refuses without writing it, is set aside beside itself and a new one started with the projects
// the projects folder holds; a store that will not open for another reason is only told.
std::optional<StartNotice> check_data_root(const std::filesystem::path& root);

// The notice's sentence in the current interface language.
std::string notice_text(const StartNotice& notice);

}  // namespace tessomar_desktop
