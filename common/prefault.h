#pragma once
// Mapping the pages of a large block in one call before it is written: touching them one by one
// costs a page fault each, and a fault costs tens of microseconds on a virtual machine, which made
// faults the largest single cost of opening a large project. And the reverse: handing back the
// pages of a part of a large block that is done with before the whole block is freed.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace tessomar_common {

// Maps the whole pages inside [data, data + bytes) writable. Only a hint: blocks under 256 KiB,
// and a system that cannot, are left to fault as usual.
inline void prefault(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kPage = 4096;
  if (bytes < 64 * kPage) return;
  auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// Gives the whole pages inside [data, data + bytes) back to the system; they read as zeros after
// and may still be written. For a part of a block that is read through while the rest is still
// in use, so that the block's memory falls as it is read instead of all at once when it is freed.
inline void release_pages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kPage = 4096;
  auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace tessomar_common
