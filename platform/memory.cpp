#include "platform/memory.h"

#include <malloc.h>

namespace platform {

namespace {

// glibc's own ceiling for the threshold it moves by itself; a thread's heap (64 MiB) holds a block
// of this size with room to spare.
constexpr int kLargestHeapBlock = 32 << 20;

}  // namespace

void reuse_freed_memory() { ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock); }

void give_back_freed_memory() { ::malloc_trim(0); }

}  // namespace platform
