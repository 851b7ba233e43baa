// The rules of the trash and of moving projects that need no window: permanent deletions stay in
// the trash they name and never follow a link, the cut that takes the open project, a batch's
// titles, outcomes and summary, and the trash page's paging.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/trash_rules.h"
#include "project/card_trash.h"
#include "workspace/location.h"
#include "workspace/project_trash.h"
#include "workspace/tests/library_fixture.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using namespace trash_scope;

// Exercises purge_trash on real folders, and the rules around it on plain tables of values. The
// fixture builds a book with a filled card trash next to an outside folder; each fixture test
// hands purge_trash a scope, then looks at the disk for what went and what stayed. A refusal is
// therefore checked by its result and by the files that had to survive it. The pure tests touch no
// files: they pass in paths, rows and callbacks and compare the answers.
struct TrashRules : tsm_test::Library {
  // A project whose card trash holds one card and one folder, and a file outside every trash that
  // a purge must never reach.
  fs::path book;
  fs::path outside;
  void SetUp() override {
    book = make("书");
    outside = dir / "outside";
    fs::create_directories(outside);
    tsm_test::write_file(outside / "keep.md", "keep\n");
    const fs::path trash = tessomar_project::restore::trash_dir_at(book);
    // Creating the entry folder also creates the trash above it. The entries are written directly
    // under fixed names, a number, a dash and a name, so the tests can name them exactly.
    fs::create_directories(trash / "1700000000001-卷");
    tsm_test::write_file(trash / "1700000000000-甲.md", "甲\n");
    // A link inside a trashed folder: deleting the folder removes the link, not what it names.
    fs::create_symlink(outside / "keep.md", trash / "1700000000001-卷" / "link.md");
  }
  fs::path card_trash() const { return tessomar_project::restore::trash_dir_at(book); }
};

TEST_F(TrashRules, APurgeRefusesWhatLiesOutsideItsTrash) {
  // Trashing a real project gives the projects trash one genuine entry, which the count at the end
  // expects to find untouched.
  ASSERT_TRUE(tessomar_workspace::project_trash(make("旧书")));
  const fs::path projects_trash = lib() / ".trash";
  fs::create_symlink(outside, projects_trash / "1700000000000-link");
  const std::string root = book.string();
  struct Case {
    const char* name;
    TrashScope scope;
  };
  // Each scope must be refused for its form or its place. The parent step, for instance, starts
  // with the trash's own path yet resolves to 书.tsm beside .trash, so comparing path prefixes as
  // text would let it through.
  const Case cases[] = {
      {"parent step as the card entry", OneCard{root, "..", ".."}},
      {"a card entry with a slash", OneCard{root, "1700000000000-甲.md/../../../outside", "x"}},
      {"an empty card entry", OneCard{root, "", ""}},
      {"a card entry that is no entry name", OneCard{root, "甲.md", "甲"}},
      {"a project that is no child of the trash", OneProject{book.string(), "书"}},
      {"a project reached through a parent step", OneProject{(projects_trash / ".." / "书.tsm").string(), "书"}},
      {"a project inside an entry", OneProject{(projects_trash / "x" / "y").string(), "y"}},
      {"a link placed in the projects trash", OneProject{(projects_trash / "1700000000000-link").string(), "link"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(library::purge_trash(c.scope));
  }
  // A false result alone would not show that nothing was deleted before the refusal, so the disk
  // is checked as well.
  EXPECT_TRUE(fs::exists(book / ".tessomar/project.yaml"));
  EXPECT_TRUE(fs::exists(card_trash() / "1700000000000-甲.md"));
  EXPECT_TRUE(fs::exists(outside / "keep.md"));
  // Still 1: 旧书 is there, and the link placed next to it is not listed as a project.
  EXPECT_EQ(tessomar_workspace::project_trash_list()->size(), 1u);
}

TEST_F(TrashRules, APurgeNeverGoesThroughALinkedTrashFolder) {
  // The card trash replaced by a link to a folder elsewhere: neither list nor entry is purged there.
  tsm_test::write_file(outside / "1700000000000-甲.md", "not the trash's\n");
  // The real trash is moved away first, because create_symlink fails when its path already exists.
  fs::rename(card_trash(), dir / "moved-trash");
  fs::create_symlink(outside, card_trash());
  // The folder behind the link holds a file with the very name the second scope asks for, so a
  // missing entry cannot be what makes that purge fail.
  EXPECT_FALSE(library::purge_trash(AllCards{book.string()}));
  EXPECT_FALSE(library::purge_trash(OneCard{book.string(), "1700000000000-甲.md", "甲"}));
  EXPECT_TRUE(fs::exists(outside / "1700000000000-甲.md"));

  // The projects root's trash as a link: nothing behind it is purged.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  // This works only because no project has been trashed in this test: an existing .trash would
  // make create_symlink throw.
  fs::create_symlink(elsewhere, lib() / ".trash");
  ASSERT_TRUE(fs::copy_file(outside / "keep.md", elsewhere / "keep.md"));
  EXPECT_FALSE(library::purge_trash(AllProjects{}));
  EXPECT_TRUE(fs::exists(elsewhere / "keep.md"));
}

TEST_F(TrashRules, APurgeDeletesWhatItNamesAndCountsIt) {
  auto one = library::purge_trash(OneCard{book.string(), "1700000000000-甲.md", "甲"});
  ASSERT_TRUE(one) << one.error().to_string();
  EXPECT_EQ(*one, 1u);
  EXPECT_FALSE(fs::exists(card_trash() / "1700000000000-甲.md"));
  // Gone already: a failure, not a success of nothing.
  EXPECT_FALSE(library::purge_trash(OneCard{book.string(), "1700000000000-甲.md", "甲"}));

  // Only the folder 1700000000001-卷 is left by now. It counts as 1 entry; the link inside it adds
  // nothing to the count.
  auto all = library::purge_trash(AllCards{book.string()});
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, 1u);
  // The trash folder itself has to remain, since is_empty throws on a path that does not exist.
  EXPECT_TRUE(fs::is_empty(card_trash()));
  EXPECT_TRUE(fs::exists(outside / "keep.md"));

  ASSERT_TRUE(tessomar_workspace::project_trash(make("甲书")));
  ASSERT_TRUE(tessomar_workspace::project_trash(make("乙书")));
  auto listed = tessomar_workspace::project_trash_list();
  ASSERT_TRUE(listed && listed->size() == 2);
  // The path comes from the list because project_trash picks the entry's folder name. Either of
  // the two entries will do, so the test does not depend on their order.
  auto book_gone = library::purge_trash(OneProject{(*listed)[0].trash_dir, (*listed)[0].title});
  ASSERT_TRUE(book_gone) << book_gone.error().to_string();
  auto rest = library::purge_trash(AllProjects{});
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, 1u);
  EXPECT_TRUE(tessomar_workspace::project_trash_list()->empty());
}

TEST(TrashRulesPure, TheCutThatTakesTheOpenProject) {
  struct Case {
    const char* target;
    const char* open;
    bool takes;
  };
  // Trailing slashes make no difference, and a parent folder takes the project with it. /a/book
  // does not take /a/book2, because whole path components are compared rather than leading
  // characters. An empty open path means there is nothing to take.
  const Case cases[] = {
      {"/a/book", "", false},          {"/a/book", "/a/book", true},      {"/a/book/", "/a/book//", true},
      {"/a", "/a/book", true},         {"/a/book", "/a/book2", false},    {"/a/book/ch", "/a/book", false},
      {"/a/bo", "/a/book/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library::takes_open_project(c.target, c.open), c.takes) << c.target << " | " << c.open;
  }
}

TEST(TrashRulesPure, ABatchTitlesItsFoldersAndSumsUpItsOutcomes) {
  std::vector<tessomar_workspace::projects::ProjectMeta> rows(2);
  rows[0].root = "/lib/a.tsm";
  rows[0].title = "甲";
  rows[1].root = "/lib/b.tsm";
  rows[1].title = "乙";
  EXPECT_EQ(library::batch_title(rows, "/lib/b.tsm"), "乙");
  // With the extra slash the path equals no row's root, so the title falls back to the folder's
  // name.
  EXPECT_EQ(library::batch_title(rows, "/lib/b.tsm/"), "b.tsm");
  // A byte that is not valid UTF-8 comes out as U+FFFD, the three bytes ef bf bd.
  EXPECT_EQ(library::batch_title(rows, "/lib/c\xff.tsm"), "c\xef\xbf\xbd.tsm");
  // The root has no folder name to fall back on, so the path itself is the title.
  EXPECT_EQ(library::batch_title(rows, "/"), "/");

  // A move that failed counts only when the project left the library all the same.
  const std::vector<BatchOutcome> work = {
      {"/lib/ok", "ok", "/lib/ok", std::nullopt},
      {"/lib/gone-unlisted", "gone", "/lib/gone-unlisted", std::nullopt},
      {"/lib/gone-listed", "listed", "/lib/gone-listed", std::nullopt},
      {"/lib/unknown", "unknown", "/lib/unknown", std::nullopt},
  };
  std::vector<std::string> moved;
  const auto outcomes = library::run_batch(
      work,
      [&](const std::string& path) -> tessomar_common::Status {
        moved.push_back(path);
        if (path == "/lib/ok") return {};
        return tessomar_common::Error::msg("项目不存在或不可访问：" + path);
      },
      [](const BatchOutcome& one) -> std::optional<bool> {
        if (one.path == "/lib/unknown") return std::nullopt;
        return one.path == "/lib/gone-listed";
      });
  // Each path is tried once and in order; a failure does not stop the batch.
  EXPECT_EQ(moved, (std::vector<std::string>{"/lib/ok", "/lib/gone-unlisted", "/lib/gone-listed", "/lib/unknown"}));
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_FALSE(outcomes[0].error);
  EXPECT_FALSE(outcomes[1].error);
  EXPECT_EQ(outcomes[2].error, std::optional<std::string>("项目不存在或不可访问：/lib/gone-listed"));
  EXPECT_TRUE(outcomes[3].error);

  // EN is a global flag. It is set for the English texts expected below and put back at the end,
  // so that later tests in the same process find it false.
  i18n::EN = true;
  // The vector is taken by value, so two stays free of errors and calls can be nested to fail
  // several outcomes.
  auto fail = [](std::vector<BatchOutcome> v, std::size_t i) {
    v[i].error = "x";
    return v;
  };
  const std::vector<BatchOutcome> two(2);
  EXPECT_EQ(library::batch_summary(two), "All 2 moved to Trash.");
  EXPECT_EQ(library::batch_summary(fail(fail(two, 0), 1)), "None of the 2 could be moved.");
  EXPECT_EQ(library::batch_summary(fail(two, 1)), "1 moved to Trash, 1 couldn’t be moved.");
  i18n::EN = false;
}

TEST(TrashRulesPure, APageShowsFiveRowsAndNeverPastTheLast) {
  struct Case {
    std::size_t n;
    std::uint64_t page;
    std::size_t first;
    std::size_t end;
  };
  // The end is exclusive and a page past the last is pulled back. With 7 rows, page 9 becomes page
  // 1 and shows rows 5 to 7; 5 rows fill page 0 exactly, so page 1 falls back to it.
  const Case cases[] = {{0, 0, 0, 0}, {5, 0, 0, 5}, {5, 1, 0, 5}, {6, 1, 5, 6}, {7, 9, 5, 7}, {12, 1, 5, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(library::trash_page_rows(c.n, c.page), std::make_pair(c.first, c.end)) << c.n << " " << c.page;
  }
}

}  // namespace
}  // namespace tessomar_desktop
