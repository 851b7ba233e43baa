#pragma once
// Running independent pieces of work on a few threads.

#include <cstddef>
#include <functional>

namespace tessomar_common {

// The CPUs this process may run on (its affinity mask), at least 1.
std::size_t usable_cores();

// Calls `work(i)` once for every i in [0, count) on up to `threads` threads, the calling thread
// being one of them, and returns when all calls have returned. Indexes are handed out in
// increasing order in batches of `batch` (16 unless said), so neighbouring pieces tend to run on one
// thread; a caller with few large pieces asks for batches of one. `work` must not throw. With one
// thread (or a count too small to share) everything runs on the caller.
void parallel_for(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
                  std::size_t batch = 16);

}  // namespace tessomar_common
