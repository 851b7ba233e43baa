// Running pieces of work on a few threads.

#include "common/parallel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessomar_common::make_in_order;
using tessomar_common::parallel_for;
using tessomar_common::Status;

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

// Every piece runs once however many helpers there are; helpers take pieces before the caller
// joins, and without helpers nothing runs until it does.
TEST(BackgroundFor, HelpersStartAtOnceAndTheJoiningCallerFinishesEveryPiece) {
  struct Case {
    std::size_t count, helpers, batch;
  };
  for (Case c : {Case{0, 3, 16}, Case{1, 0, 16}, Case{100, 0, 1}, Case{100, 1, 16}, Case{1000, 7, 16}, Case{5, 7, 1}}) {
    std::vector<std::atomic<int>> calls(c.count);
    std::atomic<std::size_t> ran{0};
    tessomar_common::BackgroundFor work(c.count, c.helpers, [&](std::size_t i) {
      ++calls[i];
      ++ran;
    }, c.batch);
    if (c.helpers == 0) {
      EXPECT_EQ(ran, 0u) << c.count;
    } else if (c.count > 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (ran == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      EXPECT_GT(ran, 0u) << c.count << " with " << c.helpers;
    }
    work.join();
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i], 1) << c.count << " with " << c.helpers << " at " << i;
  }
}

TEST(RunYielding, WorksOnALowerPriorityThreadWithFewerCpusAndLeavesTheCallerAsItWas) {
  const auto nice_of_this_thread = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
  const int nice = nice_of_this_thread();
  const std::size_t cores = tessomar_common::usable_cores();
  std::thread::id ran_on;
  int lane_nice = 0;
  std::size_t lane_cores = 0, started_cores = 0;
  std::mutex helper_mutex;
  std::vector<int> helper_nices;
  tessomar_common::run_yielding([&] {
    ran_on = std::this_thread::get_id();
    lane_nice = nice_of_this_thread();
    lane_cores = tessomar_common::usable_cores();
    // A thread the work starts takes the same share.
    std::thread([&] { started_cores = tessomar_common::usable_cores(); }).join();
    // So do the helpers of work it spreads over threads, which the process's kept threads are not.
    parallel_for(4, 4, [&](std::size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(helper_mutex);
      helper_nices.push_back(nice_of_this_thread());
    }, 1);
  });
  EXPECT_EQ(helper_nices, std::vector<int>(4, lane_nice));
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(lane_nice, std::min(nice + 10, 19));
  EXPECT_EQ(lane_cores, std::max<std::size_t>(1, cores / 4));
  EXPECT_EQ(started_cores, lane_cores);
  EXPECT_EQ(nice_of_this_thread(), nice);
  EXPECT_EQ(tessomar_common::usable_cores(), cores);
}

// Helpers run on threads the process keeps: every helper that ran is still a thread of the
// process after its work is done, ready for the next.
TEST(Helpers, AreKeptThreadsUsedAgain) {
  std::mutex mutex;
  std::condition_variable took;
  std::set<pid_t> helpers;
  const pid_t caller = ::gettid();
  for (int run = 0; run < 10; ++run)
    parallel_for(4, 4, [&](std::size_t) {
      std::unique_lock lock(mutex);
      helpers.insert(::gettid());
      took.notify_all();
      // The caller holds its piece until a helper has taken one, so that helpers surely run.
      if (::gettid() == caller)
        took.wait_for(lock, std::chrono::minutes(1), [&] { return helpers.size() > helpers.count(caller); });
    }, 1);
  helpers.erase(caller);
  EXPECT_GE(helpers.size(), 1u);
  for (pid_t tid : helpers)
    EXPECT_TRUE(std::filesystem::exists("/proc/self/task/" + std::to_string(tid))) << tid;
}

// Work beside other work that holds every kept thread so far (the walk beside tree.yaml's reading)
// still gets its helpers at once.
TEST(Helpers, StartAtOnceWhileOtherWorkHoldsTheKeptThreads) {
  std::atomic<bool> release{false};
  std::atomic<std::size_t> holding{0};
  const std::size_t held = 2 * tessomar_common::usable_cores();
  tessomar_common::BackgroundFor hold(held, held, [&](std::size_t) {
    ++holding;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (holding < held && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(holding, held);
  std::atomic<std::size_t> ran{0};
  tessomar_common::BackgroundFor beside(100, 3, [&](std::size_t) { ++ran; }, 1);
  while (ran == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_GT(ran, 0u);
  beside.join();
  EXPECT_EQ(ran, 100u);
  release = true;
  hold.join();
}

// Pieces of uneven length, some made slowly, so that they finish out of order on several threads.
void make_piece(std::size_t i, std::string& text) {
  if (i % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  for (std::size_t k = 0; k <= i % 7; ++k) text += std::to_string(i) + ' ';
}

TEST(MakeInOrder, TakesEveryPieceOnceInOrderOneAtATimeHoldingAFewAtOnce) {
  struct Case {
    std::size_t count, threads;
  };
  for (Case c : {Case{0, 4}, Case{1, 4}, Case{3, 8}, Case{200, 1}, Case{200, 2}, Case{500, 8}}) {
    std::string expected;
    for (std::size_t i = 0; i < c.count; ++i) make_piece(i, expected);
    std::atomic<std::size_t> started{0}, taken{0}, most_in_use{0};
    std::atomic<int> taking{0};
    bool overlapped = false;
    std::string joined;
    Status st = make_in_order(
        c.count, c.threads,
        [&](std::size_t i, std::string& text) {
          EXPECT_TRUE(text.empty());
          const std::size_t in_use = ++started - taken;
          std::size_t most = most_in_use;
          while (in_use > most && !most_in_use.compare_exchange_weak(most, in_use)) {
          }
          make_piece(i, text);
        },
        [&](std::string_view piece) {
          overlapped |= ++taking > 1;
          joined += piece;
          --taking;
          ++taken;
          return Status();
        });
    const std::string name = std::to_string(c.count) + " on " + std::to_string(c.threads);
    ASSERT_TRUE(st) << name;
    EXPECT_EQ(joined, expected) << name;
    EXPECT_EQ(taken, c.count) << name;
    EXPECT_FALSE(overlapped) << name;
    EXPECT_LE(most_in_use, 2 * std::max<std::size_t>(c.threads, 1)) << name;
  }
}

TEST(MakeInOrder, AFailedTakeStopsThePiecesAndIsReturned) {
  for (std::size_t threads : {1, 4}) {
    std::atomic<std::size_t> made{0};
    std::size_t taken = 0;
    Status st = make_in_order(
        1000, threads,
        [&](std::size_t i, std::string& text) {
          ++made;
          make_piece(i, text);
        },
        [&](std::string_view) { return ++taken == 10 ? Status(tessomar_common::Error::sys(ENOSPC)) : Status(); });
    ASSERT_FALSE(st) << threads;
    EXPECT_EQ(st.error().errnum(), ENOSPC);
    EXPECT_EQ(taken, 10u) << threads;
    EXPECT_LE(made, 10 + 2 * threads) << threads;
  }
}

}  // namespace
