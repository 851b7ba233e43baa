#pragma once
// Releasing a project back to a plain folder: its metadata (card order and status, the card trash,
// everything the companion keeps under `.tessomar/`) goes, every other file stays where it is.

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace tessomar_project::release {

struct Released {
  std::string id;     // of the project, when its project.yaml could be read
  std::string title;  // its title, else the folder's name
  bool removed_ignore = false;  // the root `.ignore` this system had made went too
  // A hidden folder holding what could not be removed; the folder is no project all the same.
  std::optional<std::filesystem::path> leftover;
};

// Moves `.tessomar` aside in one rename (from then on the folder is no project), removes it, and
// removes the root `.ignore` when the project made it and it still holds only its one line. The
// caller holds the project's busy lock. Fails, with nothing changed, when the folder is no project,
// another process keeps writing its tree, or the rename fails.
tessomar_common::Result<Released> release(const std::filesystem::path& root);

}  // namespace tessomar_project::release
