/*
 * Takes files through a batch in its required order, staged, flushed, then published under a name,
 * and checks what each refusal leaves behind.
 */
#include <gtest/gtest.h>

#include "common/file_batch.h"
#include "common/tests/support.h"

namespace {

namespace fs = std::filesystem;
using tessomar_common::FileBatch;

TEST(FileBatch, NamesFilesOnlyAfterTheFlushAndNeverOverAnything) {
  tsm_test::TempDir dir;
  tsm_test::write_file(dir / "taken.md", "the author's\n");
  {
    // The batch lives in this inner block so that it is destroyed, and its unnamed file with it,
    // before the folders are checked.
    auto root = tessomar_common::Folder::open(dir.path());
    ASSERT_TRUE(root);
    FileBatch batch(std::move(root).value(), "staging");
    auto first = batch.stage("一\n");
    auto second = batch.stage("二\n");
    auto third = batch.stage("never named\n");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(batch.staged(), 3u);
    // Bytes, not characters: each Chinese character is 3 in UTF-8, plus 1 for its newline.
    EXPECT_EQ(batch.staged_bytes(), 4u + 4u + 12u);
    EXPECT_FALSE(batch.publish(*first, "a.md")) << "not flushed yet";

    ASSERT_TRUE(batch.flush());
    EXPECT_TRUE(batch.publish(*first, "a.md"));
    auto clash = batch.publish(*second, "taken.md");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().errnum(), EEXIST);
    EXPECT_TRUE(batch.publish(*second, "b.md")) << "a file refused one name takes another";
    EXPECT_FALSE(batch.publish(*first, "again.md")) << "a published file is gone from the batch";
    // Of three staged, two were published; the refused calls did not change the count.
    EXPECT_EQ(batch.staged(), 1u);
  }
  EXPECT_EQ(tsm_test::read_file(dir / "a.md"), "一\n");
  EXPECT_EQ(tsm_test::read_file(dir / "b.md"), "二\n");
  EXPECT_EQ(tsm_test::read_file(dir / "taken.md"), "the author's\n");
  EXPECT_TRUE(tsm_test::list_dir(dir / "staging").empty()) << "what was never named goes with the batch";
}

}  // namespace
