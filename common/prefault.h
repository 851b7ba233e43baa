#pragma once
// Mapping the pages of a large block in one call before it is written: touching them one by one
// costs a page fault each, and a fault costs tens of microseconds on a virtual machine, which made
// faults the largest single cost of opening a large project. And the reverse: handing back the
// pages of a part of a large block that is done with before the whole block is freed.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/parallel.h"

namespace tessomar_common {

inline constexpr std::uintptr_t kPage = 4096;

// The whole pages inside [data, data + bytes): from `first` up to `last`, empty when last <= first.
struct WholePages {
  std::uintptr_t first;
  std::uintptr_t last;
};

inline WholePages whole_pages(void* data, std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  return {(at + kPage - 1) & ~(kPage - 1), (at + bytes) & ~(kPage - 1)};
}

// Maps the whole pages inside [data, data + bytes) writable. Only a hint: blocks under 256 KiB,
// and a system that cannot, are left to fault as usual.
inline void prefault(void* data, std::size_t bytes) {
  if (bytes < 64 * kPage) return;
  const auto [first, last] = whole_pages(data, bytes);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// Makes the whole pages inside [data, data + bytes) ready for writing in the background, for a
// caller with other work before it fills a large fresh block: a few threads of their own map the
// block in pieces and write each page once (on a virtual machine the first write to a mapped page
// still costs microseconds), and whatever is left when the caller joins the returned work is done
// on the caller. The block must hold nothing yet: its pages are written with zeros. A block of
// less than one piece starts no thread and is left to fault as usual.
inline BackgroundFor prefault_beside(void* data, std::size_t bytes) {
  constexpr std::size_t kPiecePages = 64;
  const WholePages whole = whole_pages(data, bytes);
  const std::size_t pages = whole.last > whole.first ? (whole.last - whole.first) / kPage : 0;
  const std::size_t pieces = pages / kPiecePages;
  return BackgroundFor(
      pieces, std::min(pieces, usable_cores() / 2),
      [=](std::size_t i) {
        auto* begin = reinterpret_cast<char*>(whole.first + i * kPiecePages * kPage);
        const std::size_t n = i + 1 == pieces ? pages - i * kPiecePages : kPiecePages;
        ::madvise(begin, n * kPage, MADV_POPULATE_WRITE);
        for (std::size_t page = 0; page < n; ++page) static_cast<volatile char*>(begin)[page * kPage] = 0;
      },
      1);
}

// `n` copies of `value` in a block whose pages are mapped in one call, for a large table that is
// written whole at once.
template <class T>
std::vector<T> filled(std::size_t n, const T& value) {
  std::vector<T> out;
  out.reserve(n);
  prefault(out.data(), n * sizeof(T));
  out.assign(n, value);
  return out;
}

// Maps in one call about `bytes` of the room the calling thread's next small allocations will take,
// for a thread about to make many of them (records read from a large file, a large map). malloc
// carves small blocks from the free end of the thread's heap, where a probe block of its own just
// came from; mapping there only makes pages of the heap resident early. Only a hint: where the
// heap ends sooner, or the probe came from elsewhere, the rest faults as usual.
inline void warm_heap(std::size_t bytes) {
  constexpr std::size_t kProbe = 64 * 1024;  // more than small blocks freed earlier tend to hold
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return;
  auto from = (reinterpret_cast<std::uintptr_t>(probe) + kPage - 1) & ~(kPage - 1);
  if (bytes >= 2 * kPage) ::madvise(reinterpret_cast<void*>(from), bytes & ~(kPage - 1), MADV_POPULATE_WRITE);
  std::free(probe);
}

// Gives the whole pages inside [data, data + bytes) back to the system; they read as zeros after
// and may still be written. For a part of a block that is read through while the rest is still
// in use, so that the block's memory falls as it is read instead of all at once when it is freed.
inline void release_pages(void* data, std::size_t bytes) {
  const auto [first, last] = whole_pages(data, bytes);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace tessomar_common
