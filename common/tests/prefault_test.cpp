#include "common/prefault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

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
