#pragma once
// Limits shared by the tree operations that move or create files. The operations themselves are
// methods of Project (project/project.h); their shared failures are in project/errors.h.

namespace tessomar_project::ops {

// How many names a creation, rename, move or restore tries before it gives up as a suspected
// storm of concurrent writers.
inline constexpr int kCollisionLimit = 16;

}  // namespace tessomar_project::ops
