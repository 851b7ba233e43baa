#pragma once
// The library of the active profile: the registered project folders that still open, each with
// its size figures. Listing first prunes registrations whose folder vanished from inside the
// projects root; a folder whose state cannot be told (an unmounted volume) is never pruned.
// Everything runs on the calling thread and opens the store for the one call only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "workspace/projects_meta.h"

namespace tessomar_workspace {

namespace fs = std::filesystem;

// The records the companion's `projects ls` answers with; the listing here builds the same ones.
using projects::ProjectMeta;
using projects::ProjectStats;

enum class RootState : std::uint8_t { present = 0, gone = 1, unknown = 2 };

struct PruneScan {
  std::vector<fs::path> gone;
  std::vector<fs::path> unknown;
};

// present: something (a dangling link included) is at the path; gone: nothing is there although
// its parent folder exists; unknown: anything else.
RootState root_state(const fs::path& path);
PruneScan classify(std::vector<fs::path> paths);

// The library of the data root in registry order (most recently opened first). Never fails: a
// store that does not open gives the empty list, a project that does not open is left out.
std::vector<ProjectMeta> projects_list_at(const fs::path& data_root);
// Whether the registry is empty; false when the store cannot be opened.
bool projects_registry_is_empty();

}  // namespace tessomar_workspace
