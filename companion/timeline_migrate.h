#pragma once
// Taking an older snapshots folder into the timeline.
//
// `.tessomar/snapshots` holds one folder per snapshot, with the project's files at their
// project-relative paths inside it. Each becomes a moment at the folder's modification time,
// oldest first, placed before the timeline's own moments (which are written again after them with
// the same contents, notes and times, so their ids change). The snapshot folders are then
// removed. Nothing is followed through a symbolic link: a link at `.tessomar/snapshots` is refused
// outright, links inside are passed over.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "companion/timeline_store.h"

namespace tessomar_standin::timeline {

struct Migrated {
  std::size_t count = 0;                  // snapshots now in the timeline
  std::vector<std::string> left_on_disk;  // snapshot folders that could not be removed
};

// Call it with the store's lock held.
Result<Migrated> migrate_snapshots(const Store& store, const fs::path& root);

}  // namespace tessomar_standin::timeline
