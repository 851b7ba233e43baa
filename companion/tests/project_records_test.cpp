// `projects stats` and `show` of the stand-in, read back with the records the application uses.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "project/project.h"
#include "workspace/projects_meta.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessomar_project::Project;
using tsm_test::Ran;

using tsm_test::run;

class ProjectRecords : public ::testing::Test {
 protected:
  tsm_test::TempDir dir_;
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "data").string()}};
  fs::path root_ = dir_ / "书";
};

TEST_F(ProjectRecords, StatsAreTheFiguresOfTheTree) {
  auto p = Project::create(root_, "书");
  ASSERT_TRUE(p);
  auto folder = p->add_card(std::nullopt, "第一章", "", true);
  ASSERT_TRUE(folder);
  ASSERT_TRUE(p->add_card(*folder, "开头", "雨 下了\n", false));
  ASSERT_TRUE(p->add_card(std::nullopt, "尾声", "完。\n", false));
  // The length is given because the text starts with a NUL, which would otherwise end the string
  // at once. The file serves as the one the stats must report as unreadable.
  tsm_test::write_file(root_ / "坏的.txt", std::string("\0\1", 2));

  auto r = run({"--json", "--project", root_.string(), "projects", "stats"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto value = tessomar_common::strict_json::parse(r.out);
  ASSERT_TRUE(value);
  auto stats = tessomar_workspace::projects::read_project_stats(*value);
  ASSERT_TRUE(stats) << stats.error().to_string();
  // The first figure counts characters without whitespace: "雨 下了" gives 3 and "完。" gives 2, making
  // 5, so punctuation counts but the space and line breaks do not. The last figure is the single
  // unreadable file.
  EXPECT_EQ(*stats, (tessomar_workspace::projects::ProjectStats{5, 3, 1, 0, 1}));

  auto missing = run({"--json", "projects", "stats"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(json::parse(missing.out)["error"]["code"], "usage.missing_project");
  // This directory exists and even holds the book one level down, but it is no project itself.
  // That is exit code 1, unlike the usage error for leaving --project out.
  auto nowhere = run({"--json", "--project", dir_.path().string(), "projects", "stats"});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_EQ(json::parse(nowhere.out)["error"]["code"], "project.unreadable");
}

// A chmod after the project was opened changes neither the card's size nor its time: the figures
// must still count it unreadable, and count it again once it reads.
TEST_F(ProjectRecords, StatsCountACardBarredAfterTheOpenAsUnreadable) {
  auto p = Project::create(root_, "书");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->add_card(std::nullopt, "开头", "雨下了\n", false));
  ASSERT_TRUE(p->add_card(std::nullopt, "尾声", "完。\n", false));
  tsm_test::EnvScope owner_reads{{"TESSOMAR_STANDIN_OWNER_READS", "1"}};
  // Every call starts a new process, so anything remembered between two calls comes from what was
  // stored on disk.
  auto stats = [&] {
    auto r = run({"--json", "--project", root_.string(), "projects", "stats"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto value = tessomar_common::strict_json::parse(r.out);
    EXPECT_TRUE(value) << r.out;
    auto read = tessomar_workspace::projects::read_project_stats(*value);
    EXPECT_TRUE(read) << r.out;
    return read ? *read : tessomar_workspace::projects::ProjectStats{};
  };
  ASSERT_EQ(stats(), (tessomar_workspace::projects::ProjectStats{5, 2, 0, 0, 0}));
  fs::permissions(root_ / "开头.md", fs::perms::none);
  // Barring "开头" takes its 3 characters from the total, 5 - 3 = 2, and adds 1 to the unreadable
  // figure. The card count stays at 2.
  EXPECT_EQ(stats(), (tessomar_workspace::projects::ProjectStats{2, 2, 0, 0, 1}));
  EXPECT_EQ(stats(), (tessomar_workspace::projects::ProjectStats{2, 2, 0, 0, 1})) << "once the record says so";
  fs::permissions(root_ / "开头.md", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(stats(), (tessomar_workspace::projects::ProjectStats{5, 2, 0, 0, 0}));
}

TEST_F(ProjectRecords, ShowGivesTheCardTextAsTheEditorReadsIt) {
  auto p = Project::create(root_, "书");
  ASSERT_TRUE(p);
  auto card = p->add_card(std::nullopt, "开头", "第一句。\n\n第二段。\n", false);
  ASSERT_TRUE(card);
  auto folder = p->add_card(std::nullopt, "第一章", "这一章的导语\n", true);
  ASSERT_TRUE(folder);
  auto gone = p->add_card(std::nullopt, "不见了", "x\n", false);
  ASSERT_TRUE(gone);
  // The project handed out an id for this card, but its text is now gone. Asking for it must give
  // the same show.not_found as an id that never existed.
  fs::remove(root_ / "不见了.md");

  struct Case {
    std::vector<std::string> words;
    std::string body;
  };
  const Case cases[] = {
      {{"show", *card}, "第一句。\n\n第二段。\n"},
      {{"show", "--", *card}, "第一句。\n\n第二段。\n"},
      {{"show", *folder}, "这一章的导语\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--json", "--project", root_.string()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["body"], c.body);
  }
  struct Refusal {
    std::vector<std::string> words;
    std::string code;
  };
  // "-x" without a preceding "--" is read as an option, so it is refused before any card is looked
  // up.
  const Refusal refusals[] = {
      {{"show", "no-such-id"}, "show.not_found"},
      {{"show", *gone}, "show.not_found"},
      {{"show", "-x"}, "usage.unknown_option"},
      {{"show"}, "usage.bad_arguments"},
  };
  for (const auto& c : refusals) {
    std::vector<std::string> args{"--json", "--project", root_.string()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = run(args);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(json::parse(r.out)["error"]["code"], c.code);
  }
}

// A co-author or a sync client may plant a link or a pipe where a lock of the book belongs: the
// command that takes it says why it cannot, within a bound, and creates nothing where a link points.
TEST_F(ProjectRecords, ALockPlantedInTheBookIsRefusedAndNothingAppearsOutside) {
  ASSERT_TRUE(Project::write_scaffold(root_, "书"));
  // Gives `find` a card that contains the word it searches for.
  tsm_test::write_file(root_ / "开头.md", "雨下了。\n");
  const fs::path outside = dir_ / "outside";
  struct Case {
    const char* lock;
    std::vector<std::string> words;
  };
  // Each lock is paired with a command that takes it: `find` needs search.lock and `version
  // enable` needs timeline.lock.
  const Case cases[] = {{"search.lock", {"find", "--", "雨"}}, {"timeline.lock", {"version", "enable"}}};
  for (const Case& c : cases) {
    for (tsm_test::Planted what : {tsm_test::Planted::fifo, tsm_test::Planted::link}) {
      const std::string shown = std::string(c.lock) + " as " + tsm_test::planted_name(what);
      // Emptied for every pass, so that whatever turns up in it was left by this run. The link's
      // target does not exist yet, and opening the lock through the link with creation allowed
      // would make it appear.
      fs::remove_all(outside);
      fs::create_directories(outside);
      const fs::path at = root_ / ".tessomar" / c.lock;
      tsm_test::plant(at, what, outside / c.lock);
      std::vector<std::string> args{"--json", "--project", root_.string()};
      args.insert(args.end(), c.words.begin(), c.words.end());
      Ran r;
      // Opening a pipe can block until its other end is opened, so the run is given a time bound
      // instead of hanging the suite.
      ASSERT_TRUE(tsm_test::ends_within([&] { r = run(args); })) << shown;
      EXPECT_EQ(r.exit_code, 1) << shown << ": " << r.out << r.err;
      EXPECT_NE(r.out.find("锁文件"), std::string::npos) << shown << ": " << r.out;
      EXPECT_EQ(tsm_test::tree_of(outside), std::vector<std::string>()) << shown;
      // Frees the path for the next kind of plant.
      fs::remove(at);
    }
  }
}

}  // namespace
