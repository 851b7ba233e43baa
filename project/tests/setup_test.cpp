// Making folders into projects, the demo projects, the refusal of sensitive folders, the
// settings in project.yaml and the work root.

#include "project/setup.h"

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "project/project.h"
#include "project/yaml.h"

namespace {

using namespace tessomar_project;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

// The environment points HOME and TESSOMAR_ROOT into the temporary folder, so the tests meet
// neither the real home folder nor the real data folder.
class Setup : public ::testing::Test {
 protected:
  // Reads project.yaml from disk rather than through a Project handle, so a test sees what was
  // written. The result is dereferenced without a check, so a readable record must exist first.
  ProjectFile record(const fs::path& folder) { return *format::read_yaml_strict(folder / ".tessomar" / "project.yaml"); }

  // t has to stay above env: members are initialised in declaration order, and env's values are
  // built from t.path(). Destruction runs the other way, so the variables go before the folder
  // does.
  tsm_test::TempDir t;
  tsm_test::EnvScope env{{"HOME", (t.path() / "home").string()}, {"TESSOMAR_ROOT", (t.path() / "data").string()}};
};

TEST_F(Setup, ScaffoldInEmptyFolderClaimsItsIgnoreFile) {
  fs::path f = t / "长夜";
  ASSERT_TRUE(Project::write_scaffold(f, "长夜"));
  ProjectFile rec = record(f);
  EXPECT_EQ(rec.id.size(), 36u);
  EXPECT_EQ(rec.title, "长夜");
  EXPECT_EQ(rec.format, "tessomar/2");
  // Set because the scaffold wrote .ignore itself; the next test shows that an .ignore already
  // there is not claimed.
  EXPECT_EQ(rec.ignore_owned, true);
  EXPECT_FALSE(rec.author);
  EXPECT_EQ(format::read_yaml_present_with_raw(f / ".tessomar" / "tree.yaml").value()->first, TreeFile{});
  EXPECT_EQ(read_file(f / ".ignore"), ".tessomar/\n");
  // The exact listing also catches temporary files left behind by the writes.
  EXPECT_EQ(tsm_test::list_dir(f / ".tessomar"), (std::vector<std::string>{"project.yaml", "tree.yaml"}));
}

TEST_F(Setup, ScaffoldKeepsExistingFilesAndOnlyAddsAMissingIgnore) {
  fs::path f = t / "书";
  write_file(f / ".ignore", "draft/\n");
  ASSERT_TRUE(Project::write_scaffold(f, "书"));
  EXPECT_EQ(read_file(f / ".ignore"), "draft/\n");
  EXPECT_FALSE(record(f).ignore_owned);

  // Re-run on the project: nothing changes.
  std::string project_yaml = read_file(f / ".tessomar" / "project.yaml");
  write_file(f / ".tessomar" / "tree.yaml", "nodes: {}\norder: {}\n");
  // The different title shows that a re-run takes nothing from its argument: project.yaml must
  // stay byte for byte the same, and the rewritten tree.yaml must survive too.
  ASSERT_TRUE(Project::write_scaffold(f, "别名"));
  EXPECT_EQ(read_file(f / ".tessomar" / "project.yaml"), project_yaml);
  EXPECT_EQ(read_file(f / ".tessomar" / "tree.yaml"), "nodes: {}\norder: {}\n");

  // With the .ignore gone, a re-run adds it and claims it.
  fs::remove(f / ".ignore");
  ASSERT_TRUE(Project::write_scaffold(f, "别名"));
  EXPECT_EQ(read_file(f / ".ignore"), ".tessomar/\n");
  EXPECT_EQ(record(f).ignore_owned, true);
  // Claiming the new .ignore changes project.yaml this time, yet the title from the first scaffold
  // stays.
  EXPECT_EQ(record(f).title, "书");
}

TEST_F(Setup, ScaffoldRefusesLinkedOrForeignMetadataFolders) {
  fs::path linked = t / "链";
  fs::create_directories(t / "elsewhere");
  fs::create_directories(linked);
  // The link leads to an empty folder, and an empty .tessomar is accepted further down, so only
  // the link itself can cause this refusal.
  fs::create_directory_symlink(t / "elsewhere", linked / ".tessomar");
  Status st = Project::write_scaffold(linked, "链");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(),
            "「" + linked.string() + "」里的 `.tessomar` 是符号链接——砚舟不会把元数据写到链接目标里。请先移走它。");
  EXPECT_TRUE(fs::is_empty(t / "elsewhere"));
  // A refusal must come before any write, so not even .ignore may appear in the folder.
  EXPECT_FALSE(fs::exists(linked / ".ignore"));

  fs::path foreign = t / "外";
  // The only file inside is a hidden one, so dot files must count as foreign content as well.
  write_file(foreign / ".tessomar" / ".hidden", "x");
  st = Project::write_scaffold(foreign, "外");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(), "「" + foreign.string() +
                                        "」里已有一个非砚舟的 `.tessomar` 目录（里面有别的文件）——\n"
                                        "为避免与你的文件混在一起，砚舟不会占用它。请先把它改名或移走再试。");
  EXPECT_FALSE(fs::exists(foreign / ".ignore"));

  // An empty .tessomar holds nothing to mix with, so the scaffold takes it over.
  fs::path empty_meta = t / "空";
  fs::create_directories(empty_meta / ".tessomar");
  EXPECT_TRUE(Project::write_scaffold(empty_meta, "空"));

  // A plain file in the place of the folder is neither a link nor a folder with other contents; it
  // fails later, when the folder is to be made.
  fs::path file_meta = t / "文件";
  write_file(file_meta / ".tessomar", "");
  st = Project::write_scaffold(file_meta, "文件");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "建 .tessomar 失败");
}

TEST_F(Setup, DemoPrefersTheOlderPackageNameAndCreatesTheNewOne) {
  auto made = Project::open_or_create_demo(t.path(), "示例");
  ASSERT_TRUE(made);
  // The second half of the pair tells whether the demo was created by this call: true here, false
  // when the next call finds the same folder.
  EXPECT_TRUE(made->second);
  EXPECT_EQ(made->first.root(), t.path() / "示例.tsm");
  EXPECT_FALSE(made->first.read_only());
  auto again = Project::open_or_create_demo(t.path(), "示例");
  EXPECT_FALSE(again->second);

  // From here both 示例.tsm and 示例.tessomar exist. The title 旧 was given only to the second, so it
  // tells which of the two was opened.
  ASSERT_TRUE(Project::write_scaffold(t / "示例.tessomar", "旧"));
  auto older = Project::open_or_create_demo(t.path(), "示例");
  EXPECT_FALSE(older->second);
  EXPECT_EQ(older->first.title(), "旧");
}

TEST_F(Setup, SensitiveFoldersAreRefused) {
  fs::path home = t / "home";
  fs::create_directories(home / "Documents" / "小说");
  fs::create_directories(t / "plain");
  struct Case {
    fs::path folder;
    const char* reason;  // nullptr: accepted
  };
  // The first four rows depend on HOME being the fixture's home folder. Refusal covers a standard
  // folder itself and not what lies in it: Documents is refused, also with a trailing separator,
  // while Documents/小说 is accepted.
  const Case cases[] = {
      {home, "这是你的家目录，装着所有个人文件"},
      {home / "Documents", "这是系统标准目录，不是一部作品"},
      {home / "Documents" / "", "这是系统标准目录，不是一部作品"},
      {home / "Documents" / "小说", nullptr},
      {"/tmp", "这是系统目录"},
      {"/System", "这是系统目录"},  // absent here: compared by its text
      {"C:\\Users", "这是系统目录"},
      {t / "plain", nullptr},
  };
  for (const Case& c : cases) {
    Status st = setup::guard_sensitive_root(c.folder);
    if (!c.reason) {
      EXPECT_TRUE(st) << c.folder;
      continue;
    }
    ASSERT_FALSE(st) << c.folder;
    // The expected text comes from refusal_text itself, so the loop checks which reason was
    // chosen; the exact wording is pinned once, after the loop.
    EXPECT_EQ(st.error().to_string(), setup::refusal_text(c.folder, c.reason));
  }
  EXPECT_EQ(setup::refusal_text("/x", "理由"), "拒绝把「/x」整个设为砚舟项目——理由。\n请选择/新建一个专门装这部作品的子文件夹再试。");
}

TEST_F(Setup, DirTitle) {
  // Both package suffixes are dropped and a trailing slash is ignored. Two rows guard against an
  // empty title: the root has no name and gets the fallback, and a folder called just .tsm keeps
  // its name.
  const std::pair<fs::path, std::string> cases[] = {
      {"/a/长夜.tsm", "长夜"}, {"/a/旧书.tessomar", "旧书"}, {"/a/b/", "b"},
      {"/", "未命名项目"},    {"/a/.tsm", ".tsm"},        {"/a/x y", "x y"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(setup::dir_title(path), want) << path;
}

TEST_F(Setup, SettingsAreCheckedNormalisedAndWritten) {
  fs::path f = t / "书";
  Result<Project> p = Project::create(f, "书");
  ASSERT_TRUE(p);
  std::string id = p->id();
  EXPECT_EQ(p->default_card_format(), "md");

  // Writes the value past the setter. Reading does not fold case, so a stored TXT counts as
  // unknown and gives md, whereas the setter below trims and lowercases its input to txt before
  // storing it.
  ProjectFile raw = record(f);
  raw.default_card_format = "TXT";
  ASSERT_TRUE(format::write_yaml(f, format::kProjectRecord, raw));
  EXPECT_EQ(read_meta(f)->default_card_format, "md");

  ASSERT_TRUE(p->set_default_card_format("  TXT "));
  EXPECT_EQ(p->default_card_format(), "txt");
  EXPECT_EQ(record(f).default_card_format, "txt");
  EXPECT_EQ(p->set_default_card_format("docx").error().to_string(), "未知卡片格式「docx」（可选 md/txt/typ）");
  // The refused value must leave the earlier setting in force.
  EXPECT_EQ(p->default_card_format(), "txt");

  // An author's surrounding spaces are kept, unlike a title's. Only an author made of nothing but
  // spaces is treated as none, as the edit_meta call with three spaces shows.
  ASSERT_TRUE(p->set_author(std::string(" 某人 ")));
  EXPECT_EQ(p->author(), " 某人 ");
  EXPECT_EQ(record(f).author, " 某人 ");

  EXPECT_EQ(edit_meta(f, id, "  ", std::nullopt, "md").error().to_string(), "项目名不能为空");
  // The title is 41 characters inside one space on each side. The message says 41, not 43, so
  // trimming comes before counting; it counts characters and not bytes, since 字 takes three bytes
  // in UTF-8 and would give 123.
  std::string long_title = " ";
  for (int i = 0; i < 41; ++i) long_title += "字";
  EXPECT_EQ(edit_meta(f, id, long_title + " ", std::nullopt, "md").error().to_string(),
            "项目名过长（41 字·上限 40 字）——请精简后重试");
  EXPECT_EQ(edit_meta(f, id, "书", std::nullopt, "doc").error().to_string(), "未知卡片格式「doc」（可选 md/txt/typ）");
  // The id ties an edit to the project it was started on. All other values are valid here, so the
  // mismatch alone must stop the write.
  EXPECT_EQ(edit_meta(f, "other", "书", std::nullopt, "md").error().to_string(),
            "项目已变化（可能被移动或替换）——请重开设置后再改");

  ASSERT_TRUE(edit_meta(f, id, " 新名 ", std::string("   "), "MD"));
  ProjectFile after = record(f);
  EXPECT_EQ(after.title, "新名");
  EXPECT_FALSE(after.author);
  EXPECT_EQ(after.default_card_format, "md");
  ASSERT_TRUE(edit_meta(f, id, "新名", std::string(" 作者 "), "typ"));
  EXPECT_EQ(record(f).author, " 作者 ");
}

TEST_F(Setup, WorkRootMustBeAResolvedFolder) {
  fs::path f = t / "书";
  write_file(f / "卷" / "a.md", "a\n");
  write_file(f / "b.md", "b\n");
  Result<Project> made = Project::create(f, "书");
  ASSERT_TRUE(made);
  Project& p = *made;
  std::string folder, card;
  // Ids are made when the project is created, so the test has to look them up by relative path.
  for (const auto& [id, r] : p.built().resolved) {
    if (r.rel == "卷") folder = id;
    if (r.rel == "b.md") card = id;
  }

  EXPECT_EQ(p.set_work_root(card).error().to_string(), "只有文件夹能设为作品——作品得是一棵子树，单张卡不行");
  EXPECT_EQ(p.set_work_root("nope").error().to_string(), "节点不存在，没法设为作品");
  ASSERT_TRUE(p.set_work_root(folder));
  EXPECT_EQ(p.work_root(), folder);

  // A failed persist puts the previous record back.
  fs::path tree_file = f / ".tessomar" / "tree.yaml";
  // A folder in the place of tree.yaml makes reading the file fail, whatever rights the test runs
  // with. The saved bytes go back afterwards because the later steps need a readable record.
  std::string saved = read_file(tree_file);
  fs::remove(tree_file);
  fs::create_directories(tree_file);
  Status failed = p.set_work_root(std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "读 tree.yaml 指纹失败");
  // The handle's own record must still name the folder: a clear that never reached the disk may
  // not show in memory.
  EXPECT_EQ(p.tree().work_root, folder);
  fs::remove(tree_file);
  write_file(tree_file, saved);

  // The folder deleted on disk: the record keeps it, the reading says none.
  fs::remove_all(f / "卷");
  ASSERT_TRUE(p.reload_local({"卷"}));
  // tree() gives the stored record and work_root() the value checked against the present nodes, so
  // the two differ once the folder is gone.
  EXPECT_EQ(p.tree().work_root, folder);
  EXPECT_FALSE(p.work_root());
  // Clearing when the work root is already gone still writes and rebuilds.
  ASSERT_TRUE(p.set_work_root(std::nullopt));
  EXPECT_FALSE(p.tree().work_root);
}

}  // namespace
