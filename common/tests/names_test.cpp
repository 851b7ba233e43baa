/*
 * Checks how package names are split, how the data root and home folder are found from the
 * environment, and how paths are compared. The environment tests change one variable at a time
 * within a single scope, so each expectation rests on the settings before it. Path comparison is
 * tested both on text alone and against real folders and links.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/fs.h"
#include "common/tests/support.h"

using namespace tessomar_common;
using tsm_test::EnvScope;
using tsm_test::TempDir;

TEST(PackageNames, SplitTable) {
  struct Case {
    std::string name, stem, ext;
  };
  // Only the last suffix comes off, in lower case only, and never when it is the whole name:
  // "书.tsm.tsm" gives "书.tsm", while ".tsm" stays whole.
  const Case cases[] = {
      {"书.tsm", "书", ".tsm"},       {"书.tessomar", "书", ".tessomar"}, {".tsm", ".tsm", ""},
      {"tsm", "tsm", ""},             {"书.TSM", "书.TSM", ""},           {"书.tsm.tsm", "书.tsm", ".tsm"},
      {"书tsm", "书tsm", ""},         {"a.tessomar.tsm", "a.tessomar", ".tsm"},
  };
  for (const auto& c : cases) {
    auto [stem, ext] = split_pkg_ext(c.name);
    EXPECT_EQ(stem, c.stem) << c.name;
    EXPECT_EQ(ext, c.ext) << c.name;
    EXPECT_EQ(strip_pkg_ext(c.name), c.stem) << c.name;
  }
  EXPECT_EQ(pkg_dir_name("我的书"), "我的书.tsm");
}

TEST(DataRoot, FromEnvironmentOrHome) {
  EnvScope env{{"TESSOMAR_ROOT", "relative/../root"}, {"HOME", "/home/作者"}};
  EXPECT_EQ(root(), fs::path("relative/../root"));
  env.set("TESSOMAR_ROOT", std::nullopt);
  EXPECT_EQ(root(), fs::path("/home/作者/.tessomar"));
}

TEST(DataRoot, HomeLookupOrder) {
  // HOMEDRIVE without HOMEPATH counts for nothing, hence "." at first. Each variable set
  // afterwards outranks those already there, ending with HOME.
  EnvScope env{{"HOME", std::nullopt}, {"USERPROFILE", std::nullopt}, {"HOMEDRIVE", "C:"},
               {"HOMEPATH", std::nullopt}};
  EXPECT_EQ(home_dir(), fs::path("."));
  env.set("HOMEPATH", "/Users/a");
  EXPECT_EQ(home_dir(), fs::path("C:/Users/a"));
  env.set("USERPROFILE", "/profile");
  EXPECT_EQ(home_dir(), fs::path("/profile"));
  env.set("HOME", "/home/a");
  EXPECT_EQ(home_dir(), fs::path("/home/a"));
}

TEST(Paths, SameComponentsIgnoresSeparatorsAndDotsOnly) {
  // "/a/c/../b" differs from "/a/b" because c could be a link, and text alone cannot tell where
  // ".." leads.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"/a/b", "/a//b/", true}, {"/a/./b", "/a/b", true}, {"a/b", "a/b/.", true},
               {"/a/b", "/a/c/../b", false}, {"/a/b", "a/b", false}, {"/a/b", "/a/bc", false}, {"/a", "/a/b", false}};
  for (const auto& c : cases) EXPECT_EQ(same_components(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(Paths, SameDirFollowsLinksAndFallsBackToText) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "alias");
  EXPECT_TRUE(same_dir(dir / "real", dir / "alias"));
  EXPECT_TRUE(same_dir(dir / "real", dir / "real/../real"));
  EXPECT_FALSE(same_dir(dir / "real", dir.path()));
  // "gone" is never created, so there is nothing on disk to compare and the text decides.
  EXPECT_TRUE(same_dir(dir / "gone", dir / "gone"));
  EXPECT_FALSE(same_dir(dir / "gone", dir / "real"));
  EXPECT_EQ(canon_path(dir / "alias"), canon_path(dir / "real"));
  EXPECT_EQ(canon_path("no/such/path"), fs::path("no/such/path"));
}
