// The stand-in's open, init and deinit, run as the application runs them: a separate process,
// its JSON read by the project library's own readers.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "project/busy.h"
#include "project/precheck.h"
#include "project/project.h"
#include "project/yaml.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::json_lines;
using tsm_test::Ran;

using tsm_test::run;
using tsm_test::tree_of;

// Each test builds folders in its own temporary directory, runs the command-line program on them
// as a child process, and checks the exit code, the JSON it prints and what is left on disk. The
// fixture points the program's data root and home into that directory, so the list of projects
// that `library_roots` reads back belongs to one test. `make_work` gives the usual input, and
// `tree_of` snapshots taken before and after a command show whether it added or removed anything.
// Deinit and the busy checks need a successful init first, so those tests begin with one.
class Lifecycle : public ::testing::Test {
 protected:
  // Declared before `env_` because members are initialised in declaration order and `env_` builds
  // its paths from `dir_`.
  tsm_test::TempDir dir_;
  // Two of these paths are used again below: the adoption lock is taken under `root`, and the
  // refusal test creates `home` and tries to adopt it.
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "root").string()},
                          {"HOME", (dir_ / "home").string()}};

  // A plain folder of an author's work: cards, a folder, a file that is no card, hidden things.
  fs::path make_work(const std::string& name) {
    // Three of the five files count as cards: the .md, the .txt and the .TYP, whose capitals show
    // that the extension is matched without regard to case. The expected 3 cards and 1 folder
    // further down rest on this set, so a change here means changing those numbers.
    fs::path f = dir_ / name;
    tsm_test::write_file(f / "序章.md", "# 序章\n\n雨下了一整夜。\n");
    tsm_test::write_file(f / "第一章" / "开头.txt", "她推开门。\n");
    tsm_test::write_file(f / "第一章" / "诗.TYP", "= 诗\n");
    tsm_test::write_file(f / "封面.png", "png");
    tsm_test::write_file(f / ".git" / "HEAD", "ref: refs/heads/main\n");
    return f;
  }

  // Asks the program itself through `projects ls` and keeps the order it prints. Output that is
  // not JSON makes the parse throw, which fails the calling test.
  std::vector<std::string> library_roots() {
    std::vector<std::string> roots;
    for (const auto& meta : json::parse(run({"--json", "projects", "ls"}).out)) roots.push_back(meta["root"]);
    return roots;
  }
};

TEST_F(Lifecycle, OpenAnswersTheNearestProjectRoot) {
  const fs::path book = dir_ / "book";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book, "书"));
  // A project inside a project: only with this nesting can the nearest root differ from the
  // outermost one.
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(book / "附录", "附录"));
  tsm_test::write_file(book / "第一章" / "开头.md", "x\n");
  tsm_test::write_file(book / "附录" / "表.md", "x\n");
  struct Case {
    fs::path given;
    fs::path root;
  };
  // The trailing slash and the `..` must not show in the answer, since the root is compared as an
  // exact string. The last case lies in both projects and must give the inner one.
  const Case cases[] = {
      {book / "第一章" / "开头.md", book},
      {book / "第一章", book},
      {book, book},
      {fs::path(book.string() + "/"), book},
      {book / "第一章" / ".." / "第一章", book},
      {book / "附录" / "表.md", book / "附录"},
  };
  for (const auto& c : cases) {
    auto r = run({"--json", "open", c.given.string()});
    ASSERT_EQ(r.exit_code, 0) << c.given << r.err;
    EXPECT_EQ(json::parse(r.out), json({{"path", c.root.string()}})) << c.given;
  }
  struct Refusal {
    fs::path given;
    std::string code;
  };
  // The temporary directory contains a project but is not inside one, so its refusal shows that
  // the search goes up through the parents and never down.
  for (const auto& c : {Refusal{dir_.path(), "open.not_a_project"}, Refusal{dir_ / "nowhere", "open.not_found"}}) {
    auto r = run({"--json", "open", c.given.string()});
    EXPECT_EQ(r.exit_code, 1) << c.given;
    EXPECT_EQ(json::parse(r.out)["error"]["code"], c.code) << c.given;
  }
}

TEST_F(Lifecycle, DryRunCountsWhatWouldEnterTheTree) {
  const fs::path work = make_work("work");
  // The draft below would count as a card by its extension. With its folder ignored, the totals
  // must stay at 3 files and 1 folder.
  tsm_test::write_file(work / ".ignore", "草稿/\n");
  tsm_test::write_file(work / "草稿" / "废稿.md", "x\n");
  auto r = run({"--json", "init", work.string(), "--dry-run"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto precheck = tessomar_project::model::read_precheck_text(r.out);
  ASSERT_TRUE(precheck) << precheck.error().to_string() << r.out;
  tessomar_project::model::Precheck want;
  want.files = 3;
  // Only the three cards add to the size; the picture, the `.git` content, the `.ignore` and the
  // ignored draft do not.
  want.bytes = fs::file_size(work / "序章.md") + fs::file_size(work / "第一章" / "开头.txt") +
               fs::file_size(work / "第一章" / "诗.TYP");
  want.folders = 1;
  // The file named 诗.TYP is reported under the lower-case key `typ`.
  want.formats = {{"md", 1}, {"txt", 1}, {"typ", 1}};
  EXPECT_EQ(*precheck, want);
  EXPECT_FALSE(fs::exists(work / ".tessomar"));

  // Dry runs change nothing, also on a project, which they report as one.
  ASSERT_EQ(run({"--json", "init", work.string(), "--progress", "--force"}).exit_code, 0);
  auto again = tessomar_project::model::read_precheck_text(run({"--json", "init", work.string(), "--dry-run"}).out);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->already_project);
  // Still 3 although `.tessomar` now sits in the folder: the project's own metadata is not counted
  // as work.
  EXPECT_EQ(again->files, 3u);
}

TEST_F(Lifecycle, InitAdoptsTheFolderAndStreamsItsProgress) {
  const fs::path work = make_work("雨季手记");
  const auto author_files = tree_of(work);
  auto r = run({"--json", "init", work.string(), "--progress", "--force"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  auto lines = json_lines(r.out);
  // The shortest valid stream is one scanned line, one card line and the closing done line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), json({{"event", "scanned"}, {"total", 3}}));
  std::uint64_t done = 0;
  // Starts after the scanned line and stops before the done line. The count must rise with each
  // line but may skip numbers: 1, 3 passes as well as 1, 2, 3, while 1, 1, 3 fails. The last value
  // must equal the total of 3.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i]["event"], "card") << lines[i];
    EXPECT_GT(lines[i]["done"].get<std::uint64_t>(), done);
    done = lines[i]["done"];
  }
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(lines.back()["event"], "done");
  EXPECT_EQ(lines.back()["path"], work.string());

  auto project = tessomar_project::Project::open_impl(work, true);
  ASSERT_TRUE(project) << project.error().to_string();
  // No title was given to init, so it comes from the folder's name.
  EXPECT_EQ(project->title(), "雨季手记");
  EXPECT_EQ(project->id(), lines.back()["id"]);
  EXPECT_EQ(project->meta_stats().cards, 3u);
  EXPECT_EQ(project->meta_stats().folders, 1u);
  EXPECT_FALSE(project->tree().nodes.empty()) << "the tree record is written by the adoption itself";
  EXPECT_EQ(tsm_test::read_file(work / ".ignore"), ".tessomar/\n");
  // Records that the adoption made the `.ignore`. The deinit test expects such a file to go and
  // one that was there before to stay.
  EXPECT_EQ(tessomar_project::format::read_yaml_strict(work / ".tessomar" / "project.yaml")->ignore_owned, true);
  EXPECT_EQ(tsm_test::read_file(work / "序章.md"), "# 序章\n\n雨下了一整夜。\n");
  EXPECT_EQ(library_roots(), std::vector<std::string>{work.string()});

  // Only the metadata and the one-line `.ignore` were added.
  auto now = tree_of(work);
  std::erase_if(now, [](const std::string& p) { return p == ".ignore" || p.starts_with(".tessomar"); });
  EXPECT_EQ(now, author_files);
}

TEST_F(Lifecycle, InitRefusesWithoutTouchingTheFolder) {
  const fs::path book = make_work("book");
  ASSERT_EQ(run({"--json", "init", book.string(), "--progress", "--force"}).exit_code, 0);
  tsm_test::write_file(book / "新的.md", "x\n");  // unknown to the tree until the next open
  // The tree file does not know the new card yet, so a refused init that rescanned the folder
  // would change this text and fail the comparison at the end.
  const std::string tree_before = tsm_test::read_file(book / ".tessomar" / "tree.yaml");
  const fs::path foreign = make_work("foreign");
  tsm_test::write_file(foreign / ".tessomar" / "notes.txt", "someone else's\n");
  const fs::path big = dir_ / "big";
  // The bound is inclusive, so this writes 5001 cards, c0 to c5000. The case for this folder
  // leaves out `--force`, and the message has to name that option.
  for (int i = 0; i <= 5000; ++i) tsm_test::write_file(big / ("c" + std::to_string(i) + ".txt"), "x");
  fs::create_directories(dir_ / "home");
  tsm_test::write_file(dir_ / "a-file.md", "x\n");

  struct Case {
    std::vector<std::string> args;
    std::string code;
    int exit_code;
    std::string says;
  };
  // Exit code 1 is a refusal of the folder, 2 a command line that cannot be used. Every folder
  // refusal except the one for size is given `--force`, which shows that the option lifts none of
  // them. `says` need only occur somewhere in the message.
  const Case cases[] = {
      {{book.string(), "--progress", "--force"}, "init.already_project", 1, "已经是砚舟项目"},
      {{foreign.string(), "--force"}, "init.refused", 1, "非砚舟的 `.tessomar` 目录"},
      {{big.string(), "--progress"}, "init.over_limit", 1, "--force"},
      {{(dir_ / "home").string(), "--force"}, "init.refused", 1, "家目录"},
      {{(dir_ / "nowhere").string(), "--force"}, "init.not_found", 1, "找不到"},
      {{(dir_ / "a-file.md").string(), "--force"}, "init.not_a_folder", 1, "不是文件夹"},
      {{"--force"}, "usage.bad_arguments", 2, "init"},
      {{book.string(), "--quick"}, "usage.unknown_option", 2, "--quick"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--json", "init"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.code;
    auto error = json::parse(r.out)["error"];
    EXPECT_EQ(error["code"], c.code);
    EXPECT_NE(error["message"].get<std::string>().find(c.says), std::string::npos) << error;
  }
  EXPECT_EQ(tsm_test::read_file(book / ".tessomar" / "tree.yaml"), tree_before);
  EXPECT_EQ(tsm_test::list_dir(foreign / ".tessomar"), std::vector<std::string>{"notes.txt"});
  EXPECT_FALSE(fs::exists(big / ".tessomar"));
  // The one entry comes from the successful init at the top; no refused folder was registered.
  EXPECT_EQ(library_roots(), std::vector<std::string>{book.string()});
}

TEST_F(Lifecycle, CancelledInitLeavesTheFolderAsItWas) {
  const fs::path work = make_work("长篇");
  // Enough cards that the run should still have work left when its first card event is read and it
  // is killed.
  for (int i = 0; i < 2000; ++i) tsm_test::write_file(work / "卷" / ("第" + std::to_string(i) + "节.md"), "一段正文。\n");
  const auto before = tree_of(work);
  {
    tsm_test::Streamed init({"--json", "init", work.string(), "--progress", "--force"});
    // Waiting for a card event makes sure the adoption is past its scan, so there is something to
    // undo. The loop also ends if the output does.
    for (auto line = init.next_line(); line; line = init.next_line())
      if (json::parse(*line)["event"] == "card") break;
    init.kill_and_reap();
  }
  // The undoing goes on after the output has ended.
  EXPECT_TRUE(tsm_test::eventually([&] { return tree_of(work) == before; }));
  EXPECT_TRUE(library_roots().empty());
  // Nothing of the cancelled run stands in the way of the next one.
  EXPECT_TRUE(tsm_test::eventually(
      [&] { return run({"--json", "init", work.string(), "--progress", "--force"}).exit_code == 0; }));
  EXPECT_TRUE(tessomar_project::Project::open_impl(work, true));
}

TEST_F(Lifecycle, DeinitReleasesTheProjectAndKeepsEveryFile) {
  const fs::path ours = make_work("ours");
  const fs::path theirs = make_work("theirs");
  // This folder has an `.ignore` before adoption and `ours` has none, so the pair covers both
  // outcomes at release.
  tsm_test::write_file(theirs / ".ignore", "*.png\n");
  const auto ours_before = tree_of(ours);
  const auto theirs_before = tree_of(theirs);
  for (const fs::path& f : {ours, theirs})
    ASSERT_EQ(run({"--json", "init", f.string(), "--progress", "--force"}).exit_code, 0);

  // Without `--yes` the command is refused as a usage error, and the metadata must still be there
  // afterwards.
  auto unconfirmed = run({"--json", "deinit", ours.string()});
  EXPECT_EQ(unconfirmed.exit_code, 2);
  EXPECT_EQ(json::parse(unconfirmed.out)["error"]["code"], "deinit.unconfirmed");
  EXPECT_TRUE(fs::exists(ours / ".tessomar" / "project.yaml"));

  for (const fs::path& f : {ours, theirs}) {
    auto r = run({"--json", "deinit", f.string(), "--yes"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["released"], true);
  }
  // The `.ignore` the adoption made goes; the author's own stays.
  EXPECT_EQ(tree_of(ours), ours_before);
  EXPECT_EQ(tree_of(theirs), theirs_before);
  // The tree snapshots hold paths only, so the text of the file needs its own check.
  EXPECT_EQ(tsm_test::read_file(theirs / ".ignore"), "*.png\n");
  EXPECT_TRUE(library_roots().empty());

  auto again = run({"--json", "deinit", ours.string(), "--yes"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(json::parse(again.out)["error"]["code"], "deinit.not_a_project");
}

TEST_F(Lifecycle, AFolderBusyWithOneOperationRefusesTheOthers) {
  const fs::path book = make_work("book");
  ASSERT_EQ(run({"--json", "init", book.string(), "--progress", "--force"}).exit_code, 0);
  tsm_test::write_file(dir_ / "new.md", "x\n");
  // The test process holds the folder itself and keeps the result in scope, so the children
  // started below meet a lock owned by another process.
  auto busy = tessomar_project::hold_busy(book);
  ASSERT_TRUE(busy) << busy.error().to_string();

  // The imported file exists and the deinit is confirmed, so neither call has another reason to be
  // refused.
  const std::vector<std::string> calls[] = {
      {"--json", "deinit", book.string(), "--yes"},
      {"--project", book.string(), "--json", "import", "--progress", (dir_ / "new.md").string()},
  };
  for (const auto& args : calls) {
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    auto error = json::parse(r.out)["error"];
    EXPECT_TRUE(error["code"] == "deinit.busy" || error["code"] == "import.busy") << error;
    EXPECT_EQ(error["message"], "这个文件夹正有另一项操作在进行（设为项目、导入或取消管理），等它结束再试。");
  }
  EXPECT_TRUE(fs::exists(book / ".tessomar" / "project.yaml"));
  EXPECT_FALSE(fs::exists(book / "new.md"));

  // A folder being adopted has no metadata yet: its lock lives in the data root.
  const fs::path plain = make_work("plain");
  const auto before = tree_of(plain);
  // The lock directory lies under the `TESSOMAR_ROOT` set by the fixture, which is where the child
  // looks for it. A different path here would let the init go through.
  auto adopting = tessomar_project::hold_adoption(dir_ / "root" / "locks", plain);
  ASSERT_TRUE(adopting) << adopting.error().to_string();
  auto r = run({"--json", "init", plain.string(), "--progress", "--force"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(json::parse(r.out)["error"]["code"], "init.busy");
  EXPECT_EQ(tree_of(plain), before);
}

}  // namespace
