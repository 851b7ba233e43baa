#pragma once
// The moments in which one item changed (timeline_moments.h, `list` with a path). Only the trees
// along the item's path are read, never its contents or whole trees compared: every moment costs
// a commit and those few trees, read raw. The commits are walked in growing batches, and the trees
// of a batch read on several threads, each with its own handle on the object store; a tree
// shared by several moments is read once.

#include "companion/git_api.h"

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "companion/timeline_store.h"

namespace tessomar_standin::timeline {

struct Trail {
  std::vector<git_oid> moments;  // the commits listed, newest first
  bool truncated = false;        // more such moments exist
};

// Up to `limit` moments, newest first, in which the item at `path` differs from the moment
// before (or first appears there), from the newest moment `tip` back.
Result<Trail> trail(const Store& store, const git_oid& tip, const std::string& path, std::size_t limit);

}  // namespace tessomar_standin::timeline
