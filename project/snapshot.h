#pragma once
// The background rescan of a project folder. The slow part, walking the folder and reading the card
// files that changed, runs on a background thread without the handle (`scan_fs`); the owning thread
// then takes the result in with Project::reconcile_with, which refuses it when a local reload
// happened while the scan ran. Order of use:
//   1. owning thread: known = project.known_leaves() (empty for a forced full rescan), and note
//      project.local_changes();
//   2. background thread: snapshot = scan_fs(root, known); set its `generation` to the noted count;
//   3. owning thread: project.reconcile_with(std::move(snapshot)); a refused snapshot is dropped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "project/project.h"

namespace tessomar_project {

struct FsSnapshot {
  fs::path root;                      // the folder that was scanned
  std::vector<walk::FsNode> nodes;    // its walk
  walk::Unnamed unnamed;              // what the walk left out for its name
  walk::Linked linked;                // the links to folders the walk left out
  tree::LeafScans leaf_scans;         // card files read during the scan, by relative path
  FolderBodies folder_bodies;         // every folder's body state, by relative path
  std::uint64_t generation = 0;       // the handle's local_changes when the scan was started
};

// Walks `root` and reads every card file whose size or time differs from `known` (or that it does
// not hold, or whose permission bits bar reading it) and every folder body. None when `root` is
// missing, not a folder, or a symbolic link. Needs no handle; safe on any thread.
std::optional<FsSnapshot> scan_fs(const fs::path& root, const KnownLeaves& known);

}  // namespace tessomar_project
