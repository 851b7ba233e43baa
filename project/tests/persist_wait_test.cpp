// The explicit persist waits the full 5 seconds for a tree lock held by another process.

#include <gtest/gtest.h>

#include "common/tests/held_in_child.h"
#include "common/tests/support.h"
#include "project/project.h"

namespace {

using namespace tessomar_project;

TEST(PersistWait, GivesUpAfterFiveSecondsWithTheFileUntouched) {
  tsm_test::TempDir t;
  tsm_test::write_file(t / "a.md", "a\n");
  Result<Project> p = Project::create(t.path(), "书");
  ASSERT_TRUE(p);
  std::string before = tsm_test::read_file(tree_yaml(t.path()));
  // The child asks with no wait because the lock should be free. If it failed to get it, the
  // persist below would not have to wait, so holding() is asserted first.
  tsm_test::HeldInChild holder([&] { return lock_tree_within(t.path(), std::chrono::seconds(0)); });
  ASSERT_TRUE(holder.holding());
  auto start = std::chrono::steady_clock::now();
  Status st = p->persist_tree();
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(),
            "另一个砚舟进程正占着这本书的结构文件，等了 5 秒还没轮到——稍后再试；它要是卡住了，关掉那个窗口即可。");
  // The bound sits 100 ms under the five seconds; no upper bound is checked, so a loaded machine
  // cannot fail the test by being slow.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_EQ(tsm_test::read_file(tree_yaml(t.path())), before);
}

}  // namespace
