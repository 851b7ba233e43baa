#pragma once
// The marker by which a tree operation that moves or creates files says that its change reached
// the disk although the tree record could not be brought up to date. The operations themselves
// are methods of Project (project/project.h).

#include <utility>

#include "common/error.h"

namespace tessomar_project::ops {

// How many names a creation, rename, move or restore tries before it gives up as a suspected
// storm of concurrent writers.
inline constexpr int kCollisionLimit = 16;

// A marked error means: the file change happened; reload the view of the project and show the
// error's text. An unmarked error from a file operation means nothing changed on disk.
struct LandedOnDisk {
  static constexpr const char* kText = "文件已经移动到新位置，只是后续步骤没做完";
  // Whether the marker is anywhere in the error's chain.
  static bool is_marked(const tessomar_common::Error& e) { return e.has(kText); }
  // The error with the marker as its outermost sentence (unchanged when it is marked already).
  static tessomar_common::Error mark(tessomar_common::Error e) {
    if (is_marked(e)) return e;
    return std::move(e).wrap(kText);
  }
};

}  // namespace tessomar_project::ops
