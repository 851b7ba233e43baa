#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "common/fs.h"
#include "common/tests/support.h"

using namespace tessomar_common;
using namespace std::chrono;
using tsm_test::TempDir;

namespace {

// Forks a child that takes the lock, tells the parent, holds it for `hold` and exits.
pid_t hold_in_child(const fs::path& lock, milliseconds hold) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    auto handle = lock_exclusive(lock, seconds(5));
    char c = handle ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    usleep(static_cast<useconds_t>(duration_cast<microseconds>(hold).count()));
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  if (read(ready[0], &c, 1) != 1 || c != 'y') pid = -1;
  close(ready[0]);
  return pid;
}

void reap(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

TEST(LockExclusive, WaiterGivesUpNearItsDeadlineWhileAnotherProcessHolds) {
  TempDir dir;
  fs::path lock = dir / "p/.tessomar/tree.lock";
  pid_t child = hold_in_child(lock, milliseconds(3000));
  ASSERT_GT(child, 0);

  auto start = steady_clock::now();
  auto zero = lock_exclusive(lock, nanoseconds(0));
  EXPECT_LT(steady_clock::now() - start, milliseconds(250));
  ASSERT_FALSE(zero);

  start = steady_clock::now();
  auto waited = lock_exclusive(lock, milliseconds(600));
  auto took = steady_clock::now() - start;
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().to_string(), "另一个砚舟进程正在操作这个项目");
  EXPECT_EQ(waited.error().kind(), ErrorKind::would_block);
  EXPECT_GE(took, milliseconds(600));
  EXPECT_LT(took, milliseconds(1500));

  kill(child, SIGKILL);
  reap(child);
}

TEST(LockExclusive, WaiterGetsTheLockOnceTheHolderReleases) {
  TempDir dir;
  fs::path lock = dir / "tree.lock";
  pid_t child = hold_in_child(lock, milliseconds(300));
  ASSERT_GT(child, 0);
  auto start = steady_clock::now();
  auto got = lock_exclusive(lock, seconds(5));
  ASSERT_TRUE(got) << got.error().to_string();
  EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
  reap(child);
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
