// Mapping a block's pages ahead of its writes must leave what the block holds as it was, at any
// size and alignment.

#include "common/prefault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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

}  // namespace
