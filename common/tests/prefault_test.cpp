// Mapping a block's pages ahead of its writes must leave what the block holds as it was, at any
// size and alignment, whether the pages are mapped on the calling thread or on several; readying a
// fresh block beside other work writes only its own whole pages.

#include "common/prefault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

TEST(Prefault, LeavesEveryByteAsItWas) {
  struct Case {
    std::size_t offset;  // from a page boundary
    std::size_t bytes;
  };
  const Case cases[] = {
      {0, 1000},              // too small to map
      {7, 300 * 1024},        // just large enough to map, ends inside a page
      {0, 2 << 20},           // both ends on a boundary
      {4093, (9 << 20) + 5},  // neither end on a boundary
  };
  for (const Case& c : cases) {
    auto block = std::make_unique<unsigned char[]>(c.offset + c.bytes + 4096);
    unsigned char* data = block.get() + (4096 - reinterpret_cast<std::uintptr_t>(block.get()) % 4096) + c.offset;
    for (std::size_t i = 0; i < c.bytes; ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
    tessomar_common::prefault(data, c.bytes);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < c.bytes; ++i) changed += data[i] != static_cast<unsigned char>(i * 131 + 7);
    EXPECT_EQ(changed, 0u) << c.offset << "+" << c.bytes;
  }
}

// The pages are readied on other threads while the caller goes on: only the whole pages inside the
// block are written, whatever its size and alignment.
TEST(Prefault, BesideTouchesOnlyTheBlocksOwnPages) {
  constexpr std::size_t kPage = 4096;
  struct Case {
    const char* what;
    std::size_t offset;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"smaller than a piece", 100, 10 * kPage},
      {"several pieces, unaligned", 100, 200 * kPage + 77},
      {"several pieces, aligned", 0, 256 * kPage},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> buffer(c.bytes + 2 * kPage + c.offset, 0x5a);
    unsigned char* begin = buffer.data() + kPage + c.offset;
    unsigned char* end = begin + c.bytes;
    tessomar_common::prefault_beside(begin, c.bytes).join();
    for (unsigned char* at = buffer.data(); at < buffer.data() + buffer.size(); ++at) {
      const bool page_start_inside =
          reinterpret_cast<std::uintptr_t>(at) % kPage == 0 && at >= begin && at + kPage <= end;
      if (*at != 0x5a && !(page_start_inside && *at == 0)) {
        ADD_FAILURE() << c.what << ": byte " << (at - begin) << " of the block changed";
        break;
      }
    }
  }
}

}  // namespace
