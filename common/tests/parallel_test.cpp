// Running pieces of work on a few threads.

#include "common/parallel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>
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

TEST(RunYielding, WorksOnALowerPriorityThreadWithFewerCpusAndLeavesTheCallerAsItWas) {
  const auto nice_of_this_thread = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
  const int nice = nice_of_this_thread();
  const std::size_t cores = tessomar_common::usable_cores();
  std::thread::id ran_on;
  int lane_nice = 0;
  std::size_t lane_cores = 0, started_cores = 0;
  tessomar_common::run_yielding([&] {
    ran_on = std::this_thread::get_id();
    lane_nice = nice_of_this_thread();
    lane_cores = tessomar_common::usable_cores();
    // A thread the work starts takes the same share.
    std::thread([&] { started_cores = tessomar_common::usable_cores(); }).join();
  });
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(lane_nice, std::min(nice + 10, 19));
  EXPECT_EQ(lane_cores, std::max<std::size_t>(1, cores / 4));
  EXPECT_EQ(started_cores, lane_cores);
  EXPECT_EQ(nice_of_this_thread(), nice);
  EXPECT_EQ(tessomar_common::usable_cores(), cores);
}

}  // namespace
