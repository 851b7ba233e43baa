// The stand-in's import into a project, run as the application runs it; its records read by the
// project library's own reader.

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "project/import_item.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessomar_project::Project;
using tessomar_project::model::ImportItem;
using tessomar_project::model::ImportStatus;
using tsm_test::json_lines;
using tsm_test::Ran;

using tsm_test::run;

// "这是一段用旧编码保存的中文稿子，读进来以后要转成统一的编码。" in GB18030.
constexpr const char* kGbText =
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB6\xCE\xD3\xC3\xBE\xC9\xB1\xE0\xC2\xEB\xB1\xA3\xB4\xE6\xB5\xC4\xD6\xD0\xCE\xC4\xB8\xE5"
    "\xD7\xD3\xA3\xAC\xB6\xC1\xBD\xF8\xC0\xB4\xD2\xD4\xBA\xF3\xD2\xAA\xD7\xAA\xB3\xC9\xCD\xB3\xD2\xBB\xB5\xC4\xB1\xE0"
    "\xC2\xEB\xA1\xA3";

// Each test starts from a fresh project holding one folder and one text card, both at its root.
// Tests run the import through `run`, turn its output into records with `records_of`, and then
// look at the project's files. The Project made in SetUp is a local, so no test holds it while the
// import runs.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Project::create(root_, "书");
    ASSERT_TRUE(made) << made.error().to_string();
    auto folder = made->add_card(std::nullopt, "第一卷", "", true);
    ASSERT_TRUE(folder);
    folder_id_ = *folder;
    // This card becomes 开头.md at the root. It is the name that later imports collide with, and its
    // id serves as a target that exists but is not a folder.
    auto card = made->add_card(std::nullopt, "开头", "已有的卡片\n", false);
    ASSERT_TRUE(card);
    card_id_ = *card;
  }

  // The tail goes last, so a case can put `--to`, operands or a bare `--` after the fixed flags
  // without turning `--progress` into an operand.
  std::vector<std::string> import_args(std::vector<std::string> tail) {
    std::vector<std::string> args{"--project", root_.string(), "--json", "import", "--progress"};
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  }

  // The records of the `done` line, which must be the last line.
  std::vector<ImportItem> records_of(const tsm_test::Ran& r) {
    auto lines = json_lines(r.out);
    // These are EXPECT checks because ASSERT macros need a function that returns void. The
    // explicit return below keeps `back()` from being called on an empty vector.
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines.back()["event"], "done");
    // The items are written out as text and parsed again, since the project library's reader takes
    // the strict parser's value and not nlohmann's.
    auto value = tessomar_common::strict_json::parse(lines.back()["items"].dump());
    EXPECT_TRUE(value);
    auto items = tessomar_project::model::read_import_items(*value);
    EXPECT_TRUE(items) << (items ? "" : items.error().to_string());
    return items ? *items : std::vector<ImportItem>{};
  }

  // Must stay the first member: the initialisers of `env_` and `root_` use it, and members are
  // built in order of declaration.
  tsm_test::TempDir dir_;
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "data").string()},
                          {"HOME", (dir_ / "home").string()}};
  fs::path root_ = dir_ / "书";
  std::string folder_id_;
  std::string card_id_;
};

TEST_F(Import, BringsInCardsAndFoldersAndListsWhatItSkipped) {
  const fs::path src = dir_ / "旧稿";
  tsm_test::write_file(src / "序.md", "# 序\n\n原样进来。  \n");
  tsm_test::write_file(src / "旧编码.txt", kGbText);
  tsm_test::write_file(src / "笔记.markdown", "# 笔记\n");
  tsm_test::write_file(src / "封面.png", "png");
  // The length is given because the literal holds a NUL byte; without it the string would end
  // after "a" and the file would be ordinary text.
  tsm_test::write_file(src / "坏的.md", std::string("a\0b", 3));
  tsm_test::write_file(src / ".DS_Store", "x");
  tsm_test::write_file(src / "附录" / "_.md", "附录的导语\n");
  tsm_test::write_file(src / "附录" / "表.typ", "#table()\n");
  tsm_test::write_file(dir_ / "单篇.md", "单独选的一篇\n");

  // The last path is never created. It must give a skipped record while the run as a whole still
  // exits with 0.
  auto r = run(import_args({"--to", folder_id_, src.string(), (dir_ / "单篇.md").string(), (dir_ / "没有").string()}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto records = records_of(r);

  struct Want {
    std::string src;
    std::optional<std::string> dest;
    ImportStatus status;
    bool has_reason;
    bool folder;
    bool needs_attention;
  };
  const std::string s = src.string();
  // Rows are compared by position, so their order is part of the test: operands as given, a folder
  // before its contents, and names inside it by code point (坏 U+574F, 封 U+5C01, 序 U+5E8F).
  // "Converted" covers both a new encoding under the same name and a changed ending, .markdown to
  // .md. The picture is skipped without asking for attention, unlike the damaged file and the
  // missing path. .DS_Store has no row because it gets no record.
  const Want want[] = {
      {s, "第一卷/旧稿", ImportStatus::imported, false, true, false},
      {s + "/坏的.md", std::nullopt, ImportStatus::skipped, true, false, true},
      {s + "/封面.png", std::nullopt, ImportStatus::skipped, true, false, false},
      {s + "/序.md", "第一卷/旧稿/序.md", ImportStatus::imported, false, false, false},
      {s + "/旧编码.txt", "第一卷/旧稿/旧编码.txt", ImportStatus::converted, true, false, false},
      {s + "/笔记.markdown", "第一卷/旧稿/笔记.md", ImportStatus::converted, true, false, false},
      {s + "/附录", "第一卷/旧稿/附录", ImportStatus::imported, false, true, false},
      {s + "/附录/_.md", "第一卷/旧稿/附录/_.md", ImportStatus::imported, false, false, false},
      {s + "/附录/表.typ", "第一卷/旧稿/附录/表.typ", ImportStatus::imported, false, false, false},
      {(dir_ / "单篇.md").string(), "第一卷/单篇.md", ImportStatus::imported, false, false, false},
      {(dir_ / "没有").string(), std::nullopt, ImportStatus::skipped, true, false, true},
  };
  // Fatal, because the loop indexes `want` with positions from `records`.
  ASSERT_EQ(records.size(), std::size(want));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ImportItem& got = records[i];
    EXPECT_EQ(got.src, want[i].src);
    EXPECT_EQ(got.dest, want[i].dest) << got.src;
    EXPECT_EQ(got.status, want[i].status) << got.src;
    EXPECT_EQ(got.reason.has_value(), want[i].has_reason) << got.src;
    EXPECT_EQ(got.folder, want[i].folder) << got.src;
    EXPECT_EQ(got.needs_attention, want[i].needs_attention) << got.src;
  }
  // One progress line per record, before the last line.
  auto lines = json_lines(r.out);
  EXPECT_EQ(lines.size(), records.size() + 1);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i]["event"], "item");

  const fs::path in = root_ / "第一卷" / "旧稿";
  // The two spaces at the end of the line must survive: text that needs no conversion is not
  // tidied.
  EXPECT_EQ(tsm_test::read_file(in / "序.md"), "# 序\n\n原样进来。  \n");
  EXPECT_EQ(tsm_test::read_file(in / "旧编码.txt"), "这是一段用旧编码保存的中文稿子，读进来以后要转成统一的编码。");
  EXPECT_EQ(tsm_test::read_file(in / "附录" / "_.md"), "附录的导语\n");
  EXPECT_FALSE(fs::exists(in / ".DS_Store"));

  // The tree records every card under the ids the records carry.
  auto project = Project::open_impl(root_, true);
  ASSERT_TRUE(project);
  EXPECT_FALSE(project->built().changed) << "the import left the tree record up to date";
  for (const ImportItem& item : records) {
    // Skipped items have no node to look up, and `_.md` is a folder's own text, not a card with a
    // path of its own.
    if (!item.dest || item.dest->ends_with("_.md")) continue;
    ASSERT_TRUE(item.id) << item.src;
    EXPECT_EQ(project->node_rel_path(*item.id), *item.dest);
  }
  // The six are 开头 from SetUp, then 序, 旧编码, 笔记, 表 and 单篇. Folders and `_.md` are not counted.
  EXPECT_EQ(project->meta_stats().cards, 6u);
}

TEST_F(Import, ArgumentForms) {
  tsm_test::write_file(dir_ / "a.md", "a\n");
  tsm_test::write_file(dir_ / "--progress.md", "looks like a flag\n");
  const std::string a = (dir_ / "a.md").string();
  struct Case {
    std::vector<std::string> tail;
    std::string landed;
  };
  // The cases share one project and run in order. The first two put a.md at the root and in 第一卷,
  // so the third and fourth, importing it again to the same places, get a-2.md. Moving a case
  // changes the names expected of the others.
  const Case cases[] = {
      {{a}, "a.md"},
      {{"--to", folder_id_, a}, "第一卷/a.md"},
      {{"--to=" + folder_id_, a}, "第一卷/a-2.md"},
      {{"--", a}, "a-2.md"},
      {{"--to", folder_id_, "--", (dir_ / "--progress.md").string()}, "第一卷/--progress.md"},
  };
  for (const auto& c : cases) {
    auto r = run(import_args(c.tail));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto records = records_of(r);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dest, c.landed);
  }
  // A word that looks like a flag is an operand only after "--": relative to the working folder.
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  // The working folder belongs to the whole process, so it is put back before the results are
  // asserted; a fatal failure in between would leave later tests running inside this temporary
  // folder. Relative operands are needed here because an absolute path starts with a slash and
  // cannot look like a flag.
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  auto dashed = run(import_args({"--", "--progress.md"}));
  auto refused = run(import_args({"--progress.md"}));
  ASSERT_EQ(::chdir(here), 0);
  ASSERT_EQ(dashed.exit_code, 0) << dashed.err;
  EXPECT_EQ(records_of(dashed).at(0).dest, "--progress.md");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(json::parse(refused.out)["error"]["code"], "usage.unknown_option");

  struct Refusal {
    std::vector<std::string> args;
    std::string code;
    int exit_code;
  };
  const std::string r = root_.string();
  // Errors in the command line itself exit with 2, and a target or project the import cannot use
  // exits with 1. In the fifth row `--progress` is not taken as the value of `--to`, so the value
  // counts as missing.
  const Refusal refusals[] = {
      {{"--json", "import", "--progress", a}, "usage.missing_project", 2},
      {{"--project", r, "--json", "import", "--progress"}, "usage.bad_arguments", 2},
      {{"--project", r, "--json", "import", "--to", card_id_, a}, "import.bad_target", 1},
      {{"--project", r, "--json", "import", "--to=no-such-id", a}, "import.bad_target", 1},
      {{"--project", r, "--json", "import", "--to", "--progress", a}, "usage.missing_value", 2},
      {{"--project", dir_.path().string(), "--json", "import", a}, "import.not_a_project", 1},
  };
  for (const auto& c : refusals) {
    auto out = run(c.args);
    EXPECT_EQ(out.exit_code, c.exit_code) << c.code;
    EXPECT_EQ(json::parse(out.out)["error"]["code"], c.code);
  }
}

TEST_F(Import, NamesNeverReplaceWhatIsThere) {
  const std::string before = tsm_test::read_file(root_ / "开头.md");
  tsm_test::write_file(dir_ / "in" / "开头.md", "新的开头\n");
  tsm_test::write_file(dir_ / "in" / "开头.txt", "另一个开头\n");
  tsm_test::write_file(dir_ / "in" / "a:b.md", "x\n");
  tsm_test::write_file(dir_ / "_.md", "单独选的 _.md\n");
  auto r = run(import_args({(dir_ / "in" / "开头.md").string(), (dir_ / "in" / "开头.txt").string(),
                            (dir_ / "in" / "a:b.md").string(), (dir_ / "_.md").string(), root_.string()}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto records = records_of(r);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].dest, "开头-2.md");
  // The number follows the name without its ending: no 开头.txt exists, yet 开头.md and 开头-2.md have
  // used up the first two.
  EXPECT_EQ(records[1].dest, "开头-3.txt");
  EXPECT_EQ(records[2].dest, "a-b.md");
  // Kept as `_.md` at the root, a single chosen file would become the project folder's own text,
  // so it is renamed although nothing stands there.
  EXPECT_EQ(records[3].dest, "_-2.md");
  EXPECT_EQ(records[4].status, ImportStatus::skipped) << "a folder that holds the destination";
  EXPECT_TRUE(records[4].needs_attention);
  EXPECT_EQ(tsm_test::read_file(root_ / "开头.md"), before);
  EXPECT_FALSE(fs::exists(root_ / "_.md"));
}

TEST_F(Import, CancelKeepsOnlyWholeCards) {
  const fs::path src = dir_ / "many";
  // Enough cards that the kill after twenty items should land mid-import, each with its own text
  // so that a mixed-up or cut card shows in the comparison.
  for (int i = 0; i < 3000; ++i) tsm_test::write_file(src / ("c" + std::to_string(i) + ".md"), "第" + std::to_string(i) + "节\n");
  {
    tsm_test::Streamed import(import_args({src.string()}));
    // The header has no increment, because lines of other events do not count. Output that ends
    // before twenty items fails the test instead of looping.
    for (int items = 0; items < 20;) {
      auto line = import.next_line();
      ASSERT_TRUE(line);
      if (json::parse(*line)["event"] == "item") ++items;
    }
    import.kill_and_reap();
  }
  // Whatever came in is complete; nothing half-written stands under a card's name.
  if (fs::exists(root_ / "many")) {
    for (const auto& e : fs::directory_iterator(root_ / "many")) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(tsm_test::read_file(e.path()), tsm_test::read_file(src / name)) << name;
    }
  }
  // The next import runs, and what the killed one had written privately is gone.
  tsm_test::write_file(dir_ / "after.md", "x\n");
  // This run matters for its side effect: the check below looks for folders named importing-… that
  // the killed import may have left in .tessomar.
  auto r = run(import_args({(dir_ / "after.md").string()}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const auto& name : tsm_test::list_dir(root_ / ".tessomar")) EXPECT_FALSE(name.starts_with("importing-")) << name;
}

}  // namespace
