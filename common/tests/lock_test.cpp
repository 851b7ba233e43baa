#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/fs.h"
#include "common/tests/held_in_child.h"
#include "common/tests/support.h"

using namespace tessomar_common;
using namespace std::chrono;
using tsm_test::TempDir;

// The holder never lets go while the waiter waits, so a waiter that comes back at all gave up.
TEST(LockExclusive, WaiterGivesUpAtItsDeadlineWhileAnotherProcessHolds) {
  TempDir dir;
  fs::path lock = dir / "p/.tessomar/tree.lock";
  tsm_test::HeldInChild holder([&] { return lock_exclusive(lock, seconds(5)); });
  ASSERT_TRUE(holder.holding());

  EXPECT_FALSE(lock_exclusive(lock, nanoseconds(0)));

  const auto start = steady_clock::now();
  auto waited = lock_exclusive(lock, milliseconds(600));
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().to_string(), "另一个砚舟进程正在操作这个项目");
  EXPECT_EQ(waited.error().kind(), ErrorKind::would_block);
  EXPECT_GE(steady_clock::now() - start, milliseconds(600));
}

// The waiter's deadline lies far beyond the release, so only the release can end its wait.
TEST(LockExclusive, WaiterGetsTheLockOnceTheHolderReleases) {
  TempDir dir;
  fs::path lock = dir / "tree.lock";
  tsm_test::HeldInChild holder([&] { return lock_exclusive(lock, seconds(5)); });
  ASSERT_TRUE(holder.holding());
  std::thread releaser([release = holder.take_release()]() mutable {
    std::this_thread::sleep_for(milliseconds(300));  // most likely while the waiter waits
    release.reset();
  });
  auto got = lock_exclusive(lock, hours(1));
  releaser.join();
  ASSERT_TRUE(got) << got.error().to_string();
}

TEST(LockExclusive, ExcludesASecondHandleInTheSameProcessUntilDropped) {
  TempDir dir;
  fs::path lock = dir / "deep/er/tree.lock";
  {
    auto first = lock_exclusive(lock, nanoseconds(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::exists(lock));
    EXPECT_FALSE(lock_exclusive(lock, nanoseconds(0)));
  }
  EXPECT_TRUE(lock_exclusive(lock, nanoseconds(0)));
}
