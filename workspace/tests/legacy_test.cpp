/*
 * Checks how files under `projects`, each holding one project path, are brought into the store
 * when the active store is opened. The tests lay out a data root, open it through `active` or
 * `open_active_at`, then compare the project rows and the `legacy_imported` preference. That
 * preference steers later openings: it becomes "1" after a pass without failed entries, and stays
 * unset after a failed one so that the next opening tries again.
 */
#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "platform/fs.h"
#include "workspace/legacy.h"
#include "workspace/store.h"
#include "workspace/tests/store_fixture.h"

using namespace tessomar_workspace;
using tsm_test::EnvScope;
using tsm_test::TempDir;
using tsm_test::write_file;
using tsm_workspace_test::Roots;

namespace {

Store active(const fs::path& data) {
  Result<Store> s = open_active_at(data);
  if (!s) ADD_FAILURE() << s.error().to_string();
  return std::move(s).value();
}

}  // namespace

TEST(LegacyImport, RunsOnceKeepsKnownRowsAndSkipsRefusedPaths) {
  Roots r;
  fs::create_directories(r.dir / "books/甲");
  // The five entries cover a trailing newline, blank text, a trailing space and two refused
  // folders, the home and the projects root below it. Two rows should result, so text is trimmed
  // first, and a path need not exist to be kept.
  write_file(r.data() / "projects/1", (r.dir / "books/甲").string() + "\n");
  write_file(r.data() / "projects/2", "   \n");
  write_file(r.data() / "projects/3", "/gone/book ");
  write_file(r.data() / "projects/4", (r.dir / "home").string());
  write_file(r.data() / "projects/5", (r.dir / "home/tessomar").string());
  {
    // A root the author registered before keeps its title.
    Result<Store> pre = Store::open(r.data() / "profiles/default/tessomar.sqlite");
    ASSERT_TRUE(pre);
    ASSERT_TRUE(pre->register_project("/gone/book", "留着的书名", "id-9"));
  }
  Store store = active(r.data());
  // The outer dereference takes the result of the read, and the inner optional is the preference
  // itself: std::nullopt would mean the read worked but no marker is set.
  EXPECT_EQ(*store.get_pref_checked("legacy_imported"), std::optional<std::string>("1"));
  std::vector<std::string> roots = store.projects();
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(roots, (std::vector<std::string>{"/gone/book", fs::canonical(r.dir / "books/甲").string()}));
  EXPECT_EQ(store.registered_title("/gone/book"), "留着的书名");

  // Once marked, the folder is never read again.
  write_file(r.data() / "projects/6", "/later/book");
  EXPECT_EQ(active(r.data()).projects().size(), 2u);
}

TEST(LegacyImport, UnreadableEntryIsCountedAndRetriedWithoutBlockingTheStore) {
  Roots r;
  write_file(r.data() / "projects/ok", "/books/one");
  // A folder cannot be read as an entry's text, which gives one failure beside one good entry.
  fs::create_directories(r.data() / "projects/sub-folder");
  tsm_test::NoticeCapture notes;
  Result<Store> first = open_active_at(r.data());
  std::string err = notes.take();
  ASSERT_TRUE(first);
  EXPECT_NE(err.find("提示：legacy 项目注册表有 1 项读取失败（未写导入标记·下次自动重试）："), std::string::npos) << err;
  EXPECT_EQ(*first->get_pref_checked("legacy_imported"), std::nullopt);
  EXPECT_EQ(first->projects(), std::vector<std::string>{"/books/one"});

  // Opening the store only prints the notice and succeeds; the direct call returns the same
  // failure as its status.
  Status direct = legacy::import_legacy_into(r.data(), *first);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message(),
            "legacy 项目注册表有 1 项读取失败（未写导入标记·下次自动重试）：" + (r.data() / "projects").string());

  fs::remove(r.data() / "projects/sub-folder");
  Store second = active(r.data());
  EXPECT_EQ(*second.get_pref_checked("legacy_imported"), std::optional<std::string>("1"));
}

TEST(LegacyImport, OnlyTheDefaultProfileImports) {
  Roots r;
  write_file(r.data() / "projects/ok", "/books/one");
  write_file(r.data() / "active_profile", "acct");
  Store store = active(r.data());
  EXPECT_TRUE(store.projects().empty());
  EXPECT_EQ(*store.get_pref_checked("legacy_imported"), std::nullopt);
}

TEST(LegacyImport, CloudPlaceholderIsNeverOpenedAndRetried) {
  Roots r;
  write_file(r.data() / "projects/cloud", "/books/cloud");
  platform::fs_hooks().is_dataless = [](const char* p) { return std::string_view(p).ends_with("/cloud"); };
  Store store = active(r.data());
  // The hooks outlast the opening, so they are reset before the retry and before other tests run.
  platform::fs_hooks() = {};
  EXPECT_TRUE(store.projects().empty());
  Status again = legacy::import_legacy_into(r.data(), store);
  ASSERT_TRUE(again);  // the hook is gone: the file reads now
  EXPECT_EQ(store.projects(), std::vector<std::string>{"/books/cloud"});
}
