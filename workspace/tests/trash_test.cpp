/*
 * Checks moving projects into the library's trash, listing, restoring and purging them, and the
 * folder move underneath. A trashed project is both a folder under .trash and a row in the store,
 * so the tests compare the disk with the registry and the trash list after each step, above all
 * after refusals. Moves between volumes and failed deletions are simulated by replacing functions
 * in platform::fs_hooks, which HookReset puts back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/fs.h"
#include "platform/fs.h"
#include "project/setup.h"
#include "workspace/project_trash.h"
#include "workspace/tests/library_fixture.h"

using namespace tessomar_workspace;
using tsm_test::Library;
using tsm_test::list_dir;
using tsm_test::read_file;
using tsm_test::write_file;

namespace {

// Clears the hooks when the test ends, also when a failed ASSERT returns early; otherwise the fake
// errors would reach later tests in the same process.
struct HookReset {
  ~HookReset() { platform::fs_hooks() = {}; }
};

}  // namespace

// Follows one book through trash, restore under a new name, trash again and purge, next to an
// entry that project_trash never recorded.
TEST_F(Library, TrashListRestoreWithClashAndPurge) {
  fs::path book = make("我的书", "book");
  ASSERT_TRUE(project_trash(book));
  EXPECT_FALSE(fs::exists(book));
  EXPECT_TRUE(registered().empty());

  // A project folder copied into the trash by hand is listed too, titled by its name.
  fs::path by_hand = lib() / ".trash/2024-游记.tsm";
  fs::create_directories(by_hand.parent_path());
  // Built elsewhere and renamed into place, so the trash has no record of it: its deletion time is
  // 0 and its title is the folder name without .tsm.
  make_in(dir / "tmp", "游记");
  fs::rename(dir / "tmp/游记.tsm", by_hand);
  auto list = project_trash_list();
  ASSERT_TRUE(list) << list.error().to_string();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].title, "我的书");
  EXPECT_GT((*list)[0].deleted_ms, 0);
  EXPECT_EQ((*list)[1].trash_dir, by_hand.string());
  EXPECT_EQ((*list)[1].title, "2024-游记");
  EXPECT_EQ((*list)[1].deleted_ms, 0);

  // The name it had is taken meanwhile: restored as 我的书-2.tsm, registered, row gone.
  make("我的书");
  std::string entry = (*list)[0].trash_dir;
  // The entry's name has 13 characters in front, then a dash and the old folder name.
  EXPECT_EQ(fs::path(entry).filename().string().substr(13), "-我的书.tsm");
  auto restored = project_trash_restore(entry);
  ASSERT_TRUE(restored) << restored.error().to_string();
  // The clash changes the folder name alone; the registered title below stays without the -2.
  EXPECT_EQ(*restored, lib() / "我的书-2.tsm");
  EXPECT_TRUE(fs::exists(*restored / "第一章/开篇.md"));
  std::vector<std::string> rows = registered();
  EXPECT_NE(std::find(rows.begin(), rows.end(), restored->string()), rows.end());
  EXPECT_EQ(store().registered_title(restored->string()), "我的书");

  // Restoring moved the entry out of the trash, so its old path can no longer be purged.
  auto gone = project_trash_purge_one(entry);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "回收站项不存在（可能被手动删除）：" + entry);

  ASSERT_TRUE(project_trash(*restored));
  // Purging the copied folder by itself leaves one entry for project_trash_purge_all to count. On
  // an empty trash that call succeeds with 0.
  ASSERT_TRUE(project_trash_purge_one(by_hand.string()));
  EXPECT_FALSE(fs::exists(by_hand));
  auto count = project_trash_purge_all();
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u);
  EXPECT_TRUE(list_dir(lib() / ".trash").empty());
  EXPECT_TRUE(project_trash_list()->empty());
  EXPECT_EQ(*project_trash_purge_all(), 0u);
}

TEST_F(Library, TrashRefusalsMoveNothing) {
  fs::path p = make("稿");
  // The link leads to a project that could be opened, so it is refused for being a link, and the
  // project behind it must survive.
  fs::create_directory_symlink(p, lib() / "link.tsm");
  fs::create_directories(lib() / "plain");
  struct Case {
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {lib() / "link.tsm", "项目根是符号链接·为防误删其指向的项目·拒绝删除：" + (lib() / "link.tsm").string()},
      {lib() / "plain", "不是可打开的砚舟项目，拒绝删除：" + (lib() / "plain").string()},
  };
  for (const Case& c : cases) {
    auto r = project_trash(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_TRUE(fs::exists(p / ".tessomar/project.yaml"));

  ASSERT_TRUE(project_trash(p));
  fs::path entry = fs::path(project_trash_list()->at(0).trash_dir);
  auto again = project_trash(entry);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "该项目已在回收站，无需重复删除：" + entry.string());

  // Created before the store is broken, so the refusal comes from the trash step. The single entry
  // counted at the end is the one trashed earlier: this book never left its place.
  fs::path q = make("另一部");
  break_store();
  auto no_store = project_trash(q);
  ASSERT_FALSE(no_store);
  EXPECT_EQ(no_store.error().message(), "元数据库不可用·无法安全删除");
  EXPECT_TRUE(fs::exists(q / ".tessomar/project.yaml"));
  EXPECT_EQ(list_dir(lib() / ".trash").size(), 1u);
}

TEST_F(Library, TrashEntryPathsAreValidated) {
  fs::path p = make("稿", "book");
  ASSERT_TRUE(project_trash(p));
  std::string entry = project_trash_list()->at(0).trash_dir;
  fs::path trash = lib() / ".trash";
  // Points at a genuine entry, so a check that followed the link would accept it.
  fs::create_directory_symlink(entry, trash / "link");
  const std::pair<std::string, std::string> cases[] = {
      {trash.string(), "这是回收站本身，不是回收站里的某一项：" + trash.string()},
      {entry + "/第一章", "这是回收站里某一项的内部路径，不是那一项本身：" + entry + "/第一章"},
      {lib().string(), "只能操作回收站内的项目：" + lib().string()},
      {(trash / "link").string(), "回收站项无效（符号链接）：" + (trash / "link").string()},
  };
  for (const auto& [item, message] : cases) {
    auto r = project_trash_purge_one(item);
    ASSERT_FALSE(r) << item;
    EXPECT_EQ(r.error().message(), message);
    // Restore must refuse the same paths; the wording is compared for purge alone.
    EXPECT_FALSE(project_trash_restore(item)) << item;
  }
  EXPECT_TRUE(fs::exists(fs::path(entry) / "第一章/开篇.md"));
}

TEST(MoveDir, CopiesAcrossVolumesOnlyAndNeverOverwrites) {
  tsm_test::TempDir dir;
  HookReset reset;
  write_file(dir / "src/a/b.md", "正文\n");
  fs::create_directories(dir / "taken");
  // The target is an empty folder, which a plain POSIX rename would silently replace; move_dir
  // must refuse it too.
  auto refused = move_dir(dir / "src", dir / "taken");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "移动目标已存在·拒绝（防覆盖既有项目）：" + (dir / "taken").string());

  // EXDEV is what rename reports between file systems, so this sends move_dir down its
  // copy-then-delete path on a single volume.
  platform::fs_hooks().rename_noreplace = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  ASSERT_TRUE(move_dir(dir / "src", dir / "dst"));
  EXPECT_EQ(read_file(dir / "dst/a/b.md"), "正文\n");
  EXPECT_FALSE(fs::exists(dir / "src"));

  // Any error but EXDEV must be handed back: falling back to a copy here would leave a second
  // folder, which the check on "again" rules out.
  platform::fs_hooks().rename_noreplace = [](const char*, const char*) {
    errno = EBUSY;
    return -1;
  };
  auto busy = move_dir(dir / "dst", dir / "again");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().errnum(), EBUSY);
  EXPECT_FALSE(fs::exists(dir / "again"));
  EXPECT_TRUE(fs::exists(dir / "dst/a/b.md"));

  // Without the hook: a folder cannot move into itself, and nothing is copied.
  platform::fs_hooks() = {};
  // The real rename reports EINVAL for a move into the folder's own subtree, and that error
  // reaches the caller unchanged.
  auto into_itself = move_dir(dir / "dst", dir / "dst/inner");
  ASSERT_FALSE(into_itself);
  EXPECT_EQ(into_itself.error().errnum(), EINVAL);
  EXPECT_FALSE(fs::exists(dir / "dst/inner"));
}

// The copy succeeds but one source file cannot be deleted. The call returns an error, yet the book
// counts as trashed: it is unregistered, listed in the trash and complete there, so a caller must
// not read this error as "nothing happened".
TEST_F(Library, ATrashCopyAcrossVolumesIsRecordedEvenWhenTheSourceStaysHalfRemoved) {
  fs::path p = make("远方", "book");
  HookReset reset;
  platform::fs_hooks().rename_noreplace = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  // Fails for this one name and passes the others to the real unlinkat, so the removal of the
  // source stops short of finishing.
  platform::fs_hooks().unlink_at = [](int dirfd, const char* name, int flags) {
    if (std::string_view(name) == "前言.md") {
      errno = EBUSY;
      return -1;
    }
    return ::unlinkat(dirfd, name, flags);
  };
  auto r = project_trash(p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "已移入回收站，但原位置没能删干净，请手动删除：" + p.string());
  EXPECT_TRUE(registered().empty());
  auto list = project_trash_list();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].title, "远方");
  fs::path entry = (*list)[0].trash_dir;
  // The trash copy holds the very file that could not be removed, so deleting the leftover by
  // hand, as the message asks, loses no text.
  EXPECT_EQ(read_file(entry / "前言.md"), "在此写下这本书的缘起。\n");
  EXPECT_EQ(read_file(entry / "第一章/开篇.md"), "第一章从这里落笔。\n");
  EXPECT_TRUE(fs::exists(p / "前言.md"));
}
