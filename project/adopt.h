#pragma once
// Adopting a plain folder as a project, in steps a caller can stop between and undo: the survey a
// dry run reports, the new metadata staged inside the folder under a hidden name, and its
// publication as the folder's `.tessomar` in one rename. Until that rename the folder is no project
// and holds nothing new but the hidden staging folder; the author's own files are never written,
// moved or removed by any step.
//
// The caller keeps other adoptions of the same folder away while it works (a lock of its own): the
// staging folders of the folder are then all its own or left by a run that was killed.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/fs.h"
#include "common/result.h"
#include "project/precheck.h"
#include "project/records.h"
#include "project/walk.h"

namespace tessomar_project::adopt {

namespace fs = std::filesystem;

// Above either figure a folder counts as much larger than a typical work (a long novel is a few
// hundred cards and a few megabytes).
inline constexpr std::uint64_t kOverLimitFiles = 5000;
inline constexpr std::uint64_t kOverLimitBytes = std::uint64_t{64} << 20;

struct Survey {
  model::Precheck counts;
  std::vector<walk::FsNode> nodes;  // the walk the counts come from
};

// Walks the folder the way a project is walked and counts what would enter its tree. Never fails:
// what cannot be read counts as absent.
Survey survey(const fs::path& folder);

// New metadata waiting inside the folder, and what publishing it changed.
struct Staged {
  fs::path dir;                  // the staging folder, or `.tessomar` once published
  ProjectFile record;            // what project.yaml holds
  tessomar_common::LockHandle busy;  // the busy lock inside it, held from the start
  bool published = false;
  bool made_ignore = false;      // the root `.ignore` was created by the publication
  bool replaced_empty = false;   // an empty `.tessomar` folder was replaced
};

// Writes project.yaml (a new id, `title`, claiming the root `.ignore` when there is none) and
// `tree` into a new hidden staging folder of `folder`, and takes the busy lock inside it.
tessomar_common::Result<Staged> stage(const fs::path& folder, std::string_view title, const TreeFile& tree);
// Makes the staged folder the folder's `.tessomar` in one rename (an empty `.tessomar` is replaced,
// anything else there refuses), then creates the one-line `.ignore` when it claimed one. On error
// the steps done so far stay recorded in `staged` for `withdraw`.
tessomar_common::Status publish(const fs::path& folder, Staged& staged);
// Undoes whatever `stage` and `publish` did, leaving the folder as it was before. Best effort.
void withdraw(const fs::path& folder, Staged& staged);
// Removes the staging folders of `folder` that runs killed before they could clean up.
void clear_leftovers(const fs::path& folder);

}  // namespace tessomar_project::adopt
