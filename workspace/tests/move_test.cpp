/*
 * Moves a library of projects with projects_move_to and checks the files, the registry rows and
 * the stored projects_dir afterwards. The callback given to a move is its cancel question, and the
 * tests also use it as a hook to break or stop a run at a chosen moment. Interrupted, refused and
 * cancelled moves are covered, along with the planning step migrate::gather and the reader for
 * pending removals.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/fs.h"
#include "workspace/location.h"
#include "workspace/migrate.h"
#include "workspace/tests/library_fixture.h"

using namespace tessomar_workspace;
using tsm_test::Library;
using tsm_test::read_file;
using tsm_test::write_file;

namespace {

// Every file below a folder with its bytes.
std::map<std::string, std::string> bytes_of(const fs::path& root) {
  // The keys are paths relative to the root, so the maps of a project at its old and its new place
  // can be compared directly. A missing folder throws here instead of passing as an empty map.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[e.path().lexically_relative(root).string()] = read_file(e.path());
  }
  return out;
}

// Taking the Store by value means it is gone once the check is done, so no connection stays open
// across the next move.
std::optional<std::string> stored_projects_dir(Store s) { return *s.get_pref_checked("projects_dir"); }

}  // namespace

TEST_F(Library, InterruptedMoveResumesAndKeepsEveryByte) {
  fs::path a = make("甲", "book");
  fs::path b = make("乙", "paper");
  fs::path c = make("丙", "column");
  fs::path target = fs::canonical(dir.path()) / "新库";
  fs::path profile = data() / "profiles/default";

  // First run: all three copies are placed, then the store is unreachable at the switch.
  MoveProgress progress;
  bool broke = false;
  // The callback never asks to cancel. It waits until all three copies are in place, then swaps
  // the profile folder for one in which a directory sits at the database path, so opening the
  // database fails. The flag keeps the swap from running twice.
  auto first = projects_move_to(target, progress, [&] {
    if (!broke && fs::exists(target / "甲.tsm") && fs::exists(target / "乙.tsm") && fs::exists(target / "丙.tsm")) {
      fs::rename(profile, data() / "profiles/saved");
      fs::create_directories(profile / "tessomar.sqlite");
      broke = true;
    }
    return false;
  });
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(), "打开元数据库失败：" + (profile / "tessomar.sqlite").string());
  fs::remove_all(profile);
  fs::rename(data() / "profiles/saved", profile);
  EXPECT_EQ(progress.total, 3u);
  // The run failed before the switch, so the originals must all still be there.
  EXPECT_TRUE(fs::exists(a) && fs::exists(b) && fs::exists(c));

  // As if the run had died while copying 丙: its copy is half in the staging folder.
  fs::remove_all(target / "丙.tsm");
  write_file(target / ".tessomar-migrating/丙.tsm/选题池/第一篇.md", "从一");
  // 乙 is edited between the runs without changing its size.
  std::string old_text = read_file(b / "方法.md");
  std::string new_text = "怎么想的。\n";
  // With equal sizes, a resume that compared only sizes would keep the stale copy of 乙. The
  // assertion guards this premise should the project template change.
  ASSERT_EQ(old_text.size(), new_text.size());
  write_file(b / "方法.md", new_text);
  // Taken after the edit, so the new text of 乙 is what must arrive.
  std::map<fs::path, std::map<std::string, std::string>> before;
  for (const fs::path& p : {a, b, c}) before[p.filename()] = bytes_of(p);

  auto second = projects_move_to(target, progress, [] { return false; });
  ASSERT_TRUE(second) << second.error().to_string();
  // moved counts all three projects, including the one whose copy was reused.
  EXPECT_EQ(second->moved, 3u);
  EXPECT_EQ(second->resumed, 1u);  // 甲 only: 乙 was copied again
  EXPECT_TRUE(second->warnings.empty());
  EXPECT_FALSE(second->cancelled);
  for (const auto& [name, files] : before) {
    EXPECT_EQ(bytes_of(target / name), files) << name;
    EXPECT_FALSE(fs::exists(lib() / name)) << name;
  }
  EXPECT_EQ(read_file(target / "乙.tsm/方法.md"), new_text);
  EXPECT_FALSE(fs::exists(target / ".tessomar-migrating"));
  std::vector<std::string> rows = registered();
  std::sort(rows.begin(), rows.end());
  // Sorting goes by UTF-8 bytes, which follows the code points: 丙 is U+4E19, 乙 is U+4E59 and 甲 is
  // U+7532.
  EXPECT_EQ(rows, (std::vector<std::string>{(target / "丙.tsm").string(), (target / "乙.tsm").string(),
                                            (target / "甲.tsm").string()}));
  EXPECT_EQ(stored_projects_dir(store()), target.string());
}

TEST_F(Library, ConflictsRefuseAndCancellingTakesBackThePlacedCopies) {
  fs::path a = make("甲");
  fs::path b = make("乙");
  make("丙");
  fs::path other = make_in(fs::canonical(dir.path()) / "别处", "甲");
  fs::path target = fs::canonical(dir.path()) / "新库";
  // A folder of the same name with other content is a conflict, and one conflict refuses the whole
  // move.
  write_file(target / "乙.tsm/note.md", "not a copy");
  MoveProgress progress;
  auto refused = projects_move_to(target, progress, [] { return false; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "存在冲突，未做任何改动，请解决后重试：\n  " + b.string() + " → " + (target / "乙.tsm").string() +
                "（目标已存在异内容同名目录：" + (target / "乙.tsm").string() + "）");
  fs::remove_all(target / "乙.tsm");

  // gather only plans. Its last argument sets the scope: projects below lib() are ready to move,
  // and a registered project elsewhere is merely counted.
  auto plan = migrate::gather(data(), target, lib());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->ready.size(), 3u);
  EXPECT_EQ(plan->outside_scope, 1u);  // 别处/甲.tsm stays where it is
  auto inside = migrate::gather(data(), a / "sub", lib());
  ASSERT_TRUE(inside);
  ASSERT_EQ(inside->conflicts.size(), 1u);
  EXPECT_EQ(inside->conflicts[0].reason,
            "目标根在项目目录之内，拒绝迁移（会拷进自身）：" + a.string() + " ↔ " + (a / "sub").string());

  int calls = 0;
  // The && stops early, so calls grows only while index is 2. The second question asked there
  // cancels the run, which must then remove what it had already placed.
  auto cancelled = projects_move_to(target, progress, [&] { return progress.index == 2 && ++calls > 1; });
  ASSERT_TRUE(cancelled) << cancelled.error().to_string();
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(cancelled->moved, 0u);
  EXPECT_EQ(cancelled->bytes, 0u);
  EXPECT_TRUE(tsm_test::list_dir(target).empty());
  // Three projects in the library and the one in 别处 keep their rows.
  EXPECT_EQ(registered().size(), 4u);
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(Library, ProjectsDirIsEmptyOnlyForTheDefaultProfilesOwnFolder) {
  fs::path target = fs::canonical(dir.path()) / "新库";
  MoveProgress progress;
  ASSERT_TRUE(projects_move_to(target, progress, {}));
  EXPECT_EQ(stored_projects_dir(store()), target.string());
  ASSERT_TRUE(projects_move_to(lib(), progress, {}));
  // Back in the default profile's own folder the setting is stored as empty text, not as a path.
  EXPECT_EQ(stored_projects_dir(store()), "");

  write_file(data() / "active_profile", "work");
  EXPECT_NE(location::projects_dir_at(data()), lib());  // the profile's own vault
  ASSERT_TRUE(projects_move_to(lib(), progress, {}));
  // For the work profile lib() is not the default place, so the same target must now be stored in
  // full.
  EXPECT_EQ(stored_projects_dir(store()), lib().string());
  EXPECT_EQ(location::projects_dir_at(data()), lib());
}

TEST_F(Library, ARelativeProjectsRootStopsTheMoveAtTheScope) {
  ASSERT_TRUE(store().set_pref("projects_dir", "books"));
  MoveProgress progress;
  auto r = projects_move_to(dir / "新库", progress, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "项目库位置记的是相对路径（books）——它会随工作目录漂移，而这一趟要按它决定搬哪些、删哪些。\n"
            "先把它改成绝对路径（填你的书现在实际所在的那个文件夹）：\n"
            "  `tessomar pref set projects_dir <绝对路径>`\n"
            "改完再换存储位置。");
  // The refusal comes before the target folder is created.
  EXPECT_FALSE(fs::exists(dir / "新库"));
}

TEST(PendingRemovals, OnlyPairsOfTwoTextsAreTaken) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // An element that is not exactly two texts is dropped by itself, so in the second case only the
  // last pair remains. An object, broken JSON or empty text gives an empty list instead of an
  // error.
  const struct {
    const char* json;
    Pairs want;
  } cases[] = {
      {"[[\"/旧/书\",\"/新/书\"],[\"/a\",\"/b\"]]", {{"/旧/书", "/新/书"}, {"/a", "/b"}}},
      {R"([["/a"],["/a","/b","/c"],[1,"/b"],"x",null,["/c","/d"]])", {{"/c", "/d"}}},
      {R"({"from":"/a","to":"/b"})", {}},
      {R"([["/a","/b"])", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pending_removals(c.json), c.want) << c.json;
}
