/*
 * Checks the replica's lock when another holder has it and when its folder cannot be opened, down
 * to the wording and kind of the error.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "collab/replica.h"
#include "common/error.h"
#include "common/tests/held_in_child.h"
#include "common/tests/support.h"

using namespace tessomar_collab;
using namespace std::chrono;
using tsm_test::TempDir;
using tsm_test::write_file;
namespace fs = std::filesystem;

TEST(ReplicaLock, CreatesTheLockAndRefusesASecondHolder) {
  TempDir book;
  fs::path lock = book / ".tessomar/crdt/lock";
  tsm_test::HeldInChild holder([&] { return Replica::lock_for(book.path(), seconds(5)); });
  ASSERT_TRUE(holder.holding());
  EXPECT_TRUE(fs::is_regular_file(lock)) << "the first request creates the folder and the file";

  // The lower bound shows that the second request keeps trying for its whole limit before giving
  // up.
  auto start = steady_clock::now();
  auto busy = Replica::lock_for(book.path(), milliseconds(300));
  EXPECT_GE(steady_clock::now() - start, milliseconds(300));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().to_string(),
            "拿不到项目锁（另一个砚舟进程正在操作这个项目）——请等另一个操作结束后重试：" + lock.string());
  EXPECT_EQ(busy.error().kind(), tessomar_common::ErrorKind::would_block);

  holder.let_go();
  // With a limit of zero there is no time to wait, so the lock must already be free.
  EXPECT_TRUE(Replica::lock_for(book.path(), milliseconds(0)));
}

TEST(ReplicaLock, AnyOtherFailureNamesItsReason) {
  TempDir book;
  // A plain file in the folder's place makes the opening fail with ENOTDIR, before a lock is
  // tried.
  write_file(book / ".tessomar/crdt", "a file where the folder belongs");
  auto r = Replica::lock_for(book.path(), milliseconds(0));
  ASSERT_FALSE(r);
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(r.error().to_string().rfind("拿不到项目锁（" + tessomar_common::system_reason_words(ENOTDIR), 0), 0u) << r.error().to_string();
  EXPECT_NE(r.error().to_string().find("）——请等另一个操作结束后重试：" + (book / ".tessomar/crdt/lock").string()),
            std::string::npos);
}
