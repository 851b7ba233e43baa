// Running pieces of work on a few threads.

#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using tessomar_common::parallel_for;

TEST(ParallelFor, CallsEveryIndexExactlyOnce) {
  struct Case {
    std::size_t count, threads;
  };
  for (Case c : {Case{0, 4}, Case{1, 4}, Case{15, 8}, Case{17, 2}, Case{1000, 1}, Case{1000, 8}}) {
    std::vector<std::atomic<int>> calls(c.count);
    parallel_for(c.count, c.threads, [&](std::size_t i) { ++calls[i]; });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i], 1) << c.count << " on " << c.threads << " at " << i;
  }
  EXPECT_GE(tessomar_common::usable_cores(), 1u);
}

}  // namespace
