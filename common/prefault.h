#pragma once
// Mapping the pages of a large block in one call before it is written: touching them one by one
// costs a page fault each, and a fault costs tens of microseconds on a virtual machine, which made
// faults the largest single cost of opening a large project.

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

}  // namespace tessomar_common
