/*
 * Checks turning an existing folder into a project and turning a project back into a plain folder,
 * on files in temporary directories. Adoption runs as stage, publish and, to undo it, withdraw,
 * all three working on one staged value that also records what was made or replaced. Release goes
 * the other way on a scaffolded project while a busy hold is alive. The tests compare folder
 * contents before and after, so an entry lost or left behind fails them.
 */
#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "project/adopt.h"
#include "project/busy.h"
#include "project/project.h"
#include "project/release.h"
#include "project/setup.h"

namespace {

namespace fs = std::filesystem;
using namespace tessomar_project;

// Every entry under `dir` with the bytes of each file, hidden ones included.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  // Folders are listed with empty text, so an empty `.tessomar` that was there before still counts
  // as an entry.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.emplace_back(fs::relative(e.path(), dir).string(), e.is_regular_file() ? tsm_test::read_file(e.path()) : "");
  // Directory iteration has no fixed order; two snapshots can only be compared once sorted.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Adopt, WithdrawnAfterPublishingTheFolderIsAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> ignore;  // the author's own `.ignore`
    bool empty_meta_dir;
  };
  const Case cases[] = {{"plain", std::nullopt, false}, {"own-ignore", "*.pdf\n", false}, {"empty-meta", std::nullopt, true}};
  tsm_test::TempDir dir;
  for (const Case& c : cases) {
    const fs::path folder = dir / c.name;
    tsm_test::write_file(folder / "卷" / "一.md", "正文\n");
    if (c.ignore) tsm_test::write_file(folder / ".ignore", *c.ignore);
    if (c.empty_meta_dir) fs::create_directories(folder / ".tessomar");
    // Taken before staging, so that leftovers of stage, publish and the opening below all show up
    // after the withdrawal.
    const auto before = snapshot(folder);

    auto staged = adopt::stage(folder, "书", TreeFile{});
    ASSERT_TRUE(staged) << staged.error().to_string();
    EXPECT_FALSE(setup::is_project_dir(folder)) << "staged metadata is not yet the folder's";
    ASSERT_TRUE(adopt::publish(folder, *staged));
    EXPECT_TRUE(Project::open_impl(folder, true)) << c.name;
    // `.ignore` counts as made, and is recorded as owned, only where the author had none; this is
    // what lets withdraw leave "*.pdf\n" alone.
    EXPECT_EQ(staged->made_ignore, !c.ignore) << c.name;
    EXPECT_EQ(staged->record.ignore_owned == true, !c.ignore) << c.name;
    EXPECT_EQ(staged->replaced_empty, c.empty_meta_dir) << c.name;

    adopt::withdraw(folder, *staged);
    EXPECT_EQ(snapshot(folder), before) << c.name;
  }
}

TEST(Adopt, PublishRefusesAMetadataFolderThatGainedEntries) {
  tsm_test::TempDir dir;
  auto staged = adopt::stage(dir.path(), "书", TreeFile{});
  ASSERT_TRUE(staged);
  // The entry appears between stage and publish, when `.tessomar` was not there at staging.
  tsm_test::write_file(dir / ".tessomar" / "theirs.txt", "x");
  EXPECT_FALSE(adopt::publish(dir.path(), *staged));
  adopt::withdraw(dir.path(), *staged);
  // Withdrawing after the refused publish clears what was staged but keeps the folder it did not
  // make, with its file.
  EXPECT_EQ(tsm_test::list_dir(dir.path()), std::vector<std::string>{".tessomar"});
  EXPECT_EQ(tsm_test::list_dir(dir / ".tessomar"), std::vector<std::string>{"theirs.txt"});
}

TEST(Release, TakesTheMetadataAndOnlyAnUnchangedIgnoreOfItsOwn) {
  tsm_test::TempDir dir;
  for (bool edited : {false, true}) {
    const fs::path root = dir / (edited ? "edited" : "plain");
    ASSERT_TRUE(Project::write_scaffold(root, "书"));
    tsm_test::write_file(root / "一.md", "正文\n");
    if (edited) tsm_test::write_file(root / ".ignore", ".tessomar/\n*.pdf\n");

    auto busy = hold_busy(root);
    ASSERT_TRUE(busy);
    // The first hold is still alive here, so the second must fail as would_block and not wait.
    auto second = hold_busy(root);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), tessomar_common::ErrorKind::would_block);

    auto released = release::release(root);
    ASSERT_TRUE(released) << released.error().to_string();
    EXPECT_EQ(released->title, "书");
    EXPECT_EQ(released->removed_ignore, !edited);
    EXPECT_FALSE(released->leftover);
    std::vector<std::string> want{"一.md"};
    if (edited) want.insert(want.begin(), ".ignore");
    EXPECT_EQ(tsm_test::list_dir(root), want);

    // With the metadata gone there is nothing to hold: this fails too, but for a reason other than
    // would_block, although `busy` is still in scope.
    auto after = hold_busy(root);
    ASSERT_FALSE(after);
    EXPECT_NE(after.error().kind(), tessomar_common::ErrorKind::would_block);
    EXPECT_FALSE(release::release(root));
  }
}

}  // namespace
