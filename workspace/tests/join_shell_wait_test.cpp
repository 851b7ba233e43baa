/*
 * Holds a new shell's lock and checks that abandoning it waits, then keeps the shell as busy with
 * its mark in place.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "common/fs.h"
#include "workspace/join_shell.h"
#include "workspace/tests/library_fixture.h"

using namespace tessomar_workspace::join_shell;
using tsm_test::Library;

// Waits the real 3 s for the shell's collaboration lock.
TEST_F(Library, ABusyLockKeepsTheShell) {
  auto shell = create_join_shell(lib(), "共读", false);
  ASSERT_TRUE(shell);
  // `held` must live to the end of the test; releasing it sooner would let the abandon go ahead.
  auto held = tessomar_common::lock_exclusive(*shell / ".tessomar/crdt/lock", std::chrono::seconds(0));
  ASSERT_TRUE(held);
  auto start = std::chrono::steady_clock::now();
  Result<Abandon> busy = abandon_join_shell(*shell);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Busy is a normal outcome with a reason, not an error.
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->trashed);
  EXPECT_EQ(busy->reason, Abandon::Reason::Busy);
  EXPECT_NE(busy->text.find("另一个砚舟进程正在操作这个项目"), std::string::npos) << busy->text;
  EXPECT_TRUE(fs::exists(*shell / ".tessomar/joining"));
}
