/*
 * Checks how a profile name is validated, read from the active_profile pointer file and turned
 * into a folder under a data root, and how the projects folder follows from the active profile's
 * stored projects_dir. Each test that touches the disk works in a TempDir of its own. The `_at`
 * calls take the root as an argument, while the others find it through TESSOMAR_ROOT, so those
 * tests set it with EnvScope. In the last test each step builds on the state left by the one
 * before, so its order matters.
 */
#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "workspace/location.h"
#include "workspace/profile.h"
#include "workspace/store.h"

using namespace tessomar_workspace;
using tsm_test::EnvScope;
using tsm_test::TempDir;
using tsm_test::write_file;

TEST(ProfileName, Table) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"default", true}, {"a", true}, {"Work_2-b", true}, {std::string(64, 'x'), true},
      {"", false},       {std::string(65, 'x'), false}, {"a b", false}, {"a.b", false}, {"名", false},
      {"../x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bool(profile::validate_name(c.name)), c.ok) << c.name;
  EXPECT_EQ(profile::validate_name("a\"b\\c\n").error().message(),
            "非法 profile 名（1-64 位·仅字母数字与 - _）：\"a\\\"b\\\\c\\n\"");
}

TEST(ActiveProfile, Table) {
  TempDir dir;
  struct Case {
    const char* label;
    std::optional<std::string> content;  // none: no file; "<dir>": a folder in its place
    std::string want;                    // the profile, or the outer error sentence
  } cases[] = {
      {"missing", std::nullopt, "default"},
      {"trimmed", "  work_1 \n", "work_1"},
      {"empty", "", "active_profile 指针内容非法（含空文件）"},
      {"blank", " \n\t", "active_profile 指针内容非法（含空文件）"},
      {"space inside", "a b", "active_profile 指针内容非法（含空文件）"},
      {"not utf-8", std::string("\xff\xfe"), "读 active_profile 指针失败（拒绝退回 default 以防串库）"},
      {"folder", "<dir>", "读 active_profile 指针失败（拒绝退回 default 以防串库）"},
  };
  for (const Case& c : cases) {
    fs::path root = dir / c.label;
    fs::create_directories(root);
    // An empty optional equals no string, so "missing" falls through both branches and leaves no
    // pointer file.
    if (c.content == "<dir>") fs::create_directories(root / "active_profile");
    else if (c.content) write_file(root / "active_profile", *c.content);
    Result<std::string> got = profile::current_at(root);
    // Success and failure share one column: the profile name, or the error sentence when there is
    // none.
    EXPECT_EQ(got ? *got : got.error().message(), c.want) << c.label;
  }
  // The same root whose pointer is a folder: current_at reports an error there, while
  // profile_current answers "default".
  EnvScope env{{"TESSOMAR_ROOT", (dir / "folder").string()}};
  EXPECT_EQ(profile::profile_current(), "default");
}

TEST(ProfileFolders, CreateRefuseLinksAndList) {
  TempDir dir;
  fs::path root = dir / "data";
  Result<fs::path> active = profile::profile_dir_at(root);
  ASSERT_TRUE(active);
  EXPECT_EQ(*active, root / "profiles/default");
  EXPECT_TRUE(fs::is_directory(*active));

  // The link's target is a real folder, so the refusal below comes from the link and not from a
  // missing target.
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", root / "profiles/linked");
  write_file(root / "active_profile", "linked");
  Result<fs::path> linked = profile::profile_dir_at(root);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message(), "profile 目录是符号链接（拒绝·防越界写）：" + (root / "profiles/linked").string());
  EXPECT_FALSE(profile::path_at(root, "linked"));
  EXPECT_FALSE(profile::path_at(root, "bad name"));
  // path_at creates the folder it names, which is why zeta appears in the listing below.
  ASSERT_TRUE(profile::path_at(root, "zeta"));

  // Two things the listing must leave out: a folder whose name is invalid, and a valid name that
  // is a plain file. The linked profile is still listed although path_at refuses it.
  fs::create_directories(root / "profiles/not valid");
  write_file(root / "profiles/Alpha", "a file");
  EXPECT_EQ(profile::list_at(root), (std::vector<std::string>{"default", "linked", "zeta"}));
  EXPECT_EQ(profile::list_at(dir / "nowhere"), std::vector<std::string>{"default"});

  // The profiles folder itself as a link is refused everywhere.
  fs::path root2 = dir / "data2";
  fs::create_directories(root2);
  fs::create_symlink(dir / "elsewhere", root2 / "profiles");
  EXPECT_FALSE(profile::profiles_root_checked(root2));
  EXPECT_FALSE(open_active_at(root2));
  // Neither call created a profile folder or a store through the link.
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(ProjectsFolder, ResolvesStoredValueVaultAndDefault) {
  TempDir dir;
  fs::path root = dir / "data";
  EnvScope env{{"TESSOMAR_ROOT", root.string()}, {"HOME", (dir / "home").string()}};
  fs::path def = dir / "home/tessomar";
  EXPECT_EQ(location::default_projects_dir(), def);
  EXPECT_EQ(location::projects_dir(), def);
  EXPECT_FALSE(fs::exists(def));  // the default profile never gets a vault

  // A blank value counts as unset; otherwise the surrounding whitespace is trimmed.
  ASSERT_TRUE(pref_set("projects_dir", "   "));
  EXPECT_EQ(location::projects_dir(), def);
  ASSERT_TRUE(pref_set("projects_dir", "  /books/我的 \n"));
  EXPECT_EQ(location::projects_dir(), fs::path("/books/我的"));
  location::ProjectsDirInfo info = location::projects_dir_info();
  EXPECT_EQ(info.current, "/books/我的");
  EXPECT_EQ(info.default_dir, def.string());
  EXPECT_EQ(info.kind, "custom");
  // A relative path comes back as stored, not joined to the data root.
  ASSERT_TRUE(pref_set("projects_dir", "rel/dir"));
  EXPECT_EQ(*location::projects_dir_checked_at(root), fs::path("rel/dir"));

  // Another account: the checked form and the settings page show the default; the plain form
  // allocates the vault once.
  write_file(root / "active_profile", "acct");
  EXPECT_EQ(*location::projects_dir_checked_at(root), def);
  EXPECT_EQ(location::projects_dir_info().kind, "default");
  // This has to follow the two reads above: once the vault is allocated it is stored, so the
  // second call returns vault001 again and the kind changes to custom.
  EXPECT_EQ(location::projects_dir(), def / "vault001");
  EXPECT_EQ(location::projects_dir(), def / "vault001");
  EXPECT_EQ(location::projects_dir_info().kind, "custom");

  // A damaged store: the plain form falls back, the checked form reports.
  fs::path db = root / "profiles/acct/tessomar.sqlite";
  // The log files go first, since SQLite could otherwise take intact pages from the log instead of
  // the overwritten file.
  fs::remove(root / "profiles/acct/tessomar.sqlite-wal");
  fs::remove(root / "profiles/acct/tessomar.sqlite-shm");
  write_file(db, std::string(4096, 'q'));
  EXPECT_EQ(location::projects_dir(), def);
  EXPECT_FALSE(location::projects_dir_checked_at(root));
}
