/*
 * Checks the steps of moving a project folder: copying the tree, comparing the copy with its
 * source, and removing the source. `verify_copy` compares relative paths and sizes,
 * `verify_content` also catches different bytes, and `remove_old_copy` deletes a project only
 * while it equals its copy. The last test covers the path comparisons, which must work for folders
 * reached through links and for ones that do not exist.
 */
#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "workspace/migrate_fs.h"

using namespace tessomar_workspace::migrate_fs;
using tsm_test::read_file;
using tsm_test::TempDir;
using tsm_test::write_file;

namespace {

// Three files, one of them in a subfolder, and an empty folder. Without project.yaml,
// `remove_old_copy` would not take the tree for a project.
void make_tree(const fs::path& root) {
  write_file(root / ".tessomar/project.yaml", "id: x\n");
  write_file(root / "a.md", "甲\n");
  write_file(root / "sub/b.md", "乙乙\n");
  fs::create_directories(root / "empty");
}

}  // namespace

TEST(CopyDir, CopiesEverythingAndVerifiesSizesThenContent) {
  TempDir dir;
  make_tree(dir / "src");
  // New files do not usually get this mode, so finding it on the copy shows that permissions are
  // carried over.
  fs::permissions(dir / "src/a.md", fs::perms(0640));
  fs::create_directories(dir / "dst");
  auto copied = copy_dir_contents(dir / "src", dir / "dst", [] { return false; });
  ASSERT_TRUE(copied) << copied.error().to_string();
  EXPECT_FALSE(copied->cancelled);
  EXPECT_EQ(read_file(dir / "dst/sub/b.md"), "乙乙\n");
  EXPECT_EQ(fs::status(dir / "dst/a.md").permissions(), fs::perms(0640));
  EXPECT_TRUE(fs::is_directory(dir / "dst/empty"));
  EXPECT_TRUE(verify_content(dir / "src", dir / "dst"));

  // A missing empty folder leaves no trace in the file list.
  fs::remove(dir / "dst/empty");
  EXPECT_TRUE(verify_copy(dir / "src", dir / "dst"));

  // Same size, other bytes: the file list cannot tell, the content check can.
  write_file(dir / "dst/a.md", "乙\n");
  EXPECT_TRUE(verify_copy(dir / "src", dir / "dst"));
  auto content = verify_content(dir / "src", dir / "dst");
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().to_string(), "源与目标内容不一致：a.md");

  write_file(dir / "dst/a.md", "甲甲\n");
  auto sizes = verify_copy(dir / "src", dir / "dst");
  ASSERT_FALSE(sizes);
  EXPECT_EQ(sizes.error().to_string(), "源与目标文件集不一致（缺失 / 多余 / 大小不符）");
  // Both sides hold three files again, one missing and one extra, so comparing counts would not be
  // enough.
  write_file(dir / "dst/extra.md", "");
  fs::remove(dir / "dst/a.md");
  EXPECT_FALSE(verify_copy(dir / "src", dir / "dst"));
}

TEST(CopyDir, RefusesSymbolicLinksAndStopsWhenCancelled) {
  TempDir dir;
  make_tree(dir / "src");
  // The link points to a folder that contains the source, so following it would go round without
  // end.
  fs::create_directory_symlink(dir.path(), dir / "src/sub/loop");
  fs::create_directories(dir / "dst");
  auto copied = copy_dir_contents(dir / "src", dir / "dst", [] { return false; });
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().to_string(),
            "项目内含符号链接，拒绝迁移（请手动处理）：" + (dir / "src/sub/loop").string());
  auto listed = rel_sizes(dir / "src");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().to_string(), "目录含符号链接：" + (dir / "src/sub/loop").string());

  fs::create_directories(dir / "dst2");
  // The source still holds the link, yet the call succeeds as cancelled: the callback is asked
  // before the link can cause a refusal and before anything is written.
  auto stopped = copy_dir_contents(dir / "src", dir / "dst2", [] { return true; });
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(stopped->cancelled);
  EXPECT_TRUE(fs::is_empty(dir / "dst2"));
}

TEST(RemoveOldCopy, RemovesOnlyAProjectEqualToItsCopyAndFinishesACutShortRemoval) {
  TempDir dir;
  make_tree(dir / "p");
  make_tree(dir / "copy");
  fs::remove(dir / "p/.tessomar/project.yaml");
  auto refused = remove_old_copy(dir / "p", dir / "copy");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "源已非项目目录，跳过删除：" + (dir / "p").string());
  EXPECT_TRUE(fs::exists(dir / "p/a.md"));

  // An original edited since it was copied stays.
  make_tree(dir / "e");
  // The new text is 10 bytes long against the copy's 4.
  write_file(dir / "e/a.md", "改过了\n");
  EXPECT_FALSE(remove_old_copy(dir / "e", dir / "copy"));
  EXPECT_TRUE(fs::exists(dir / "e/a.md"));

  // The original goes through the hidden name, and nothing of it stays.
  make_tree(dir / "q");
  EXPECT_TRUE(remove_old_copy(dir / "q", dir / "copy"));
  EXPECT_FALSE(fs::exists(dir / "q"));
  EXPECT_FALSE(fs::exists(dir / ".tessomar-removing-q"));

  // A removal cut short left the hidden folder, half gone: the next call clears it.
  write_file(dir / ".tessomar-removing-r/sub/b.md", "半截\n");
  EXPECT_TRUE(remove_old_copy(dir / "r", dir / "copy"));
  EXPECT_FALSE(fs::exists(dir / ".tessomar-removing-r"));
}

TEST(PathTests, ComponentsCanonicalFormsAndLexicalFallback) {
  // Unlike `lexically_normal` of std::filesystem, `/..` stays as it is and `/a/b/..` gives `/a`
  // without a trailing slash. In `a/../..` the first `..` cancels `a` and the second has nothing
  // to cancel, so it is kept.
  const std::pair<const char*, const char*> lexical[] = {
      {"a/./b/../c", "a/c"}, {"../x", "../x"}, {"/..", "/.."}, {"/a/b/..", "/a"}, {"a/../..", ".."}, {"", ""}};
  for (auto [in, want] : lexical) EXPECT_EQ(lexical_normalize(in), fs::path(want)) << in;

  TempDir dir;
  fs::create_directories(dir / "real/x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_TRUE(is_within(dir / "real", dir / "real"));
  EXPECT_TRUE(is_within(dir / "link/x", dir / "real"));
  // Path parts are compared whole: `xy` starts with `x` as text but is another folder.
  EXPECT_FALSE(is_within(dir / "real/xy", dir / "real/x"));
  // Nothing exists here to resolve, so the `..` is removed from the text alone.
  EXPECT_TRUE(same_dir(dir / "nothere/b/..", dir / "nothere"));
  EXPECT_TRUE(same_dir(dir / "link", dir / "real"));
  // The existing part, `link`, is resolved to `real`, and the missing `new/lib` is appended to it.
  EXPECT_EQ(canon_for_compare(dir / "link/new/lib"), fs::canonical(dir / "real") / "new/lib");
  EXPECT_EQ(canonical_key(dir / "link"), fs::canonical(dir / "real").string());
  // A path that cannot be resolved keeps its own text as the key.
  EXPECT_EQ(canonical_key(dir / "nothere"), (dir / "nothere").string());
}
