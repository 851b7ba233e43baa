// The folder walk on small fixture trees: which entries become nodes, hidden names and ignore
// files, repositories, links, names that are not UTF-8, subtree walks and single files.

#include "project/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "common/tests/support.h"

namespace {

using namespace tessomar_project::walk;
using tsm_test::write_file;
namespace fs = std::filesystem;

std::set<std::string> rels(const std::vector<FsNode>& nodes) {
  std::set<std::string> out;
  for (const FsNode& n : nodes) out.insert(n.rel + (n.is_dir ? "/" : ""));
  return out;
}

const FsNode* find(const std::vector<FsNode>& nodes, std::string_view rel) {
  for (const FsNode& n : nodes)
    if (n.rel == rel) return &n;
  return nullptr;
}

void make_tree(const fs::path& root, std::initializer_list<std::string> paths) {
  for (const std::string& p : paths) {
    if (p.ends_with('/'))
      fs::create_directories(root / p);
    else
      write_file(root / p, "text of " + p);
  }
}

std::uint64_t lstat_ns(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

TEST(Walk, CardFilesFolderBodiesAndOrder) {
  tsm_test::TempDir t;
  make_tree(t.path(),
            {"Chapter.MD", "notes.Txt", "a.TYP", "notes.markdown", "x.", ".md", "README", "_.md",
             "a/_.md", "a/inner.md", "a/deeper/d.txt", "b/_.MD", "empty/", "pkg.tsm/c.md"});
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (t / "a/inner.md").c_str(), times, 0), 0);

  std::vector<FsNode> nodes = tessomar_project::walk::walk(t.path());
  EXPECT_EQ(rels(nodes), (std::set<std::string>{"a/", "a/deeper/", "b/", "empty/", "pkg.tsm/",
                                                "Chapter.MD", "notes.Txt", "a.TYP", "a/inner.md",
                                                "a/deeper/d.txt", "b/_.MD", "pkg.tsm/c.md"}));

  // Folders first; a folder before what it holds.
  auto first_file =
      std::find_if(nodes.begin(), nodes.end(), [](const FsNode& n) { return !n.is_dir; });
  EXPECT_TRUE(std::all_of(first_file, nodes.end(), [](const FsNode& n) { return !n.is_dir; }));
  auto index = [&](std::string_view rel) { return find(nodes, rel) - nodes.data(); };
  EXPECT_LT(index("a"), index("a/deeper"));

  const FsNode* a = find(nodes, "a");
  EXPECT_EQ(a->body_file, (t / "a/_.md").string());
  EXPECT_EQ(a->abs_in(t.path().native()), (t / "a").string());
  EXPECT_FALSE(a->bytes);
  EXPECT_FALSE(a->mtime);
  EXPECT_FALSE(find(nodes, "empty")->body_file);
  EXPECT_FALSE(find(nodes, "b")->body_file);

  const FsNode* inner = find(nodes, "a/inner.md");
  EXPECT_EQ(parent_of(inner->rel), "a");
  EXPECT_EQ(inner->abs_in(t.path().native()), (t / "a/inner.md").string());
  EXPECT_EQ(inner->bytes, std::string("text of a/inner.md").size());
  EXPECT_EQ(inner->mtime, 1'700'000'000'123'456'789ULL);
  EXPECT_FALSE(inner->body_file);
  EXPECT_EQ(parent_of(find(nodes, "a/deeper/d.txt")->rel), "a/deeper");
  EXPECT_EQ(parent_of(find(nodes, "Chapter.MD")->rel), "");
}

TEST(Walk, HiddenNamesAndIgnoreFiles) {
  tsm_test::TempDir t;
  make_tree(t.path(), {".tessomar/tree.yaml", ".tessomar/x.md", ".hidden/x.md", ".dot.md",
                       ".keep.md", "a.txt", "drafts/d.md", "sub/keep.txt", "sub/other.txt",
                       "sub/c.md", "sub/deep/_.md", "sub/deep/e.md"});
  write_file(t / ".ignore", "*.txt\n!.keep.md\ndrafts/\n/sub/deep/_.md\n");
  write_file(t / "sub/.ignore", "!keep.txt\n");

  EXPECT_EQ(rels(tessomar_project::walk::walk(t.path())),
            (std::set<std::string>{"sub/", "sub/deep/", ".keep.md", "sub/keep.txt", "sub/c.md",
                                   "sub/deep/e.md"}));
  EXPECT_FALSE(find(tessomar_project::walk::walk(t.path()), "sub/deep")->body_file);

  // The lists above a subtree's start apply below it, with the precedence of a whole walk: the
  // nearer whitelist in sub/ keeps keep.txt, the root's list hides the other text and the body.
  std::vector<FsNode> deep = walk_subtree(t.path(), "sub/deep");
  EXPECT_EQ(rels(deep), (std::set<std::string>{"sub/deep/", "sub/deep/e.md"}));
  EXPECT_FALSE(find(deep, "sub/deep")->body_file);
  EXPECT_EQ(
      rels(walk_subtree(t.path(), "sub")),
      (std::set<std::string>{"sub/", "sub/deep/", "sub/keep.txt", "sub/c.md", "sub/deep/e.md"}));
  EXPECT_TRUE(walk_subtree(t.path(), "drafts").empty());
  // A hidden folder named as the subtree is walked: its start is never skipped.
  EXPECT_EQ(rels(walk_subtree(t.path(), ".hidden")),
            (std::set<std::string>{".hidden/", ".hidden/x.md"}));
}

TEST(Walk, GitignoreOnlyInsideARepository) {
  struct Case {
    const char* name;
    std::vector<std::string> marks;  // paths of repository marks; a trailing "/" makes a folder
    std::set<std::string> want;
  };
  const std::vector<Case> cases = {
      {"no repository", {}, {"in/", "in/nested/", "a.txt", "b.md", "in/c.txt", "in/nested/d.txt"}},
      {".git folder", {"proj/.git/"}, {"in/", "in/nested/", "b.md"}},
      {".git file", {"proj/.git"}, {"in/", "in/nested/", "b.md"}},
      {".jj folder", {"proj/.jj/"}, {"in/", "in/nested/", "b.md"}},
      {"mark above the root", {".git/"}, {"in/", "in/nested/", "b.md"}},
      // The root's `.gitignore` does not reach into a nested repository.
      {"nested repository",
       {"proj/.git/", "proj/in/nested/.git"},
       {"in/", "in/nested/", "b.md", "in/nested/d.txt"}},
      {"repository below only",
       {"proj/in/nested/.git"},
       {"in/", "in/nested/", "a.txt", "b.md", "in/c.txt", "in/nested/d.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tsm_test::TempDir t;
    fs::path root = t / "proj";
    make_tree(root, {"a.txt", "b.md", "in/c.txt", "in/nested/d.txt"});
    write_file(root / ".gitignore", "*.txt\n");
    for (const std::string& m : c.marks) {
      if (m.ends_with('/'))
        fs::create_directories(t / m);
      else
        write_file(t / m, "gitdir: elsewhere\n");
    }
    EXPECT_EQ(rels(tessomar_project::walk::walk(root)), c.want);
  }
}

TEST(Walk, IgnoreTakesPrecedenceOverGitignore) {
  tsm_test::TempDir t;
  make_tree(t.path(), {".git/", "keep.txt", "other.txt", "c.md"});
  write_file(t / ".gitignore", "*.txt\nc.md\n");
  write_file(t / ".ignore", "!keep.txt\n");
  EXPECT_EQ(rels(tessomar_project::walk::walk(t.path())), (std::set<std::string>{"keep.txt"}));
}

TEST(Walk, SubtreeRepositoryBoundaries) {
  // Only mark above the root: the subtree walk does not apply the `.gitignore` files of the root
  // and the folders down to the subtree, but those inside the subtree still apply.
  {
    tsm_test::TempDir t;
    fs::path root = t / "proj";
    make_tree(root, {"mid/sub/a.txt", "mid/sub/b.typ", "mid/sub/c.md"});
    fs::create_directories(t / ".git");
    write_file(root / ".gitignore", "*.txt\n");
    write_file(root / "mid/.gitignore", "c.md\n");
    write_file(root / "mid/sub/.gitignore", "*.typ\n");
    EXPECT_EQ(rels(walk_subtree(root, "mid/sub")),
              (std::set<std::string>{"mid/sub/", "mid/sub/a.txt", "mid/sub/c.md"}));
  }
  // A mark in an intermediate folder discards the `.gitignore` lists above it; `.ignore` lists
  // stay.
  {
    tsm_test::TempDir t;
    make_tree(t.path(),
              {".git/", "mid/sub/a.txt", "mid/sub/b.typ", "mid/sub/c.md", "mid/sub/d.md"});
    write_file(t / ".gitignore", "*.txt\n");
    write_file(t / ".ignore", "*.typ\n");
    write_file(t / "mid/.git", "gitdir: elsewhere\n");
    write_file(t / "mid/.gitignore", "d.md\n");
    EXPECT_EQ(rels(walk_subtree(t.path(), "mid/sub")),
              (std::set<std::string>{"mid/sub/", "mid/sub/a.txt", "mid/sub/c.md"}));
    // Inside the root's repository without a nested mark, the root's list applies.
    fs::remove(t / "mid/.git");
    EXPECT_EQ(rels(walk_subtree(t.path(), "mid/sub")),
              (std::set<std::string>{"mid/sub/", "mid/sub/c.md"}));
  }
}

TEST(Walk, SymbolicLinksAreNeverFollowed) {
  tsm_test::TempDir t;
  fs::path root = t / "proj";
  make_tree(t.path(), {"outside/secret.md", "outside/big.md"});
  make_tree(root, {"real.md"});
  fs::create_symlink(t / "outside/big.md", root / "link.md");
  fs::create_symlink(t / "outside", root / "dirlink");
  fs::create_symlink(t / "outside", root / "dirlink.md");
  fs::create_symlink(t / "outside/secret.md", root / "linknotcard");
  // An ignore file that is a link is not read.
  write_file(t / "outside/rules", "*.md\n");
  fs::create_symlink(t / "outside/rules", root / ".ignore");

  // A hidden link to a folder is not told of; one that leads nowhere is no folder.
  fs::create_symlink(t / "outside", root / ".hidden");
  fs::create_symlink(t / "nowhere", root / "broken");
  // Real folders beside the links: a link listed after one of them is still seen.
  make_tree(root, {"sub/real.md", "s1/a.md", "s2/a.md", "s3/a.md"});
  fs::create_symlink(t / "outside", root / "sub" / "inner");

  tessomar_project::walk::Linked linked;
  std::vector<FsNode> nodes = tessomar_project::walk::walk(root, nullptr, &linked);
  EXPECT_EQ(rels(nodes), (std::set<std::string>{"real.md", "link.md", "dirlink.md", "sub/", "sub/real.md", "s1/",
                                                "s1/a.md", "s2/", "s2/a.md", "s3/", "s3/a.md"}));
  // The links to folders that are left out are told.
  EXPECT_EQ(linked, (tessomar_project::walk::Linked{"dirlink", "sub/inner"}));
  walk_subtree(root, "sub", nullptr, &linked);
  EXPECT_EQ(linked, (tessomar_project::walk::Linked{"sub/inner"}));
  const FsNode* link = find(nodes, "link.md");
  EXPECT_FALSE(link->is_dir);
  EXPECT_EQ(link->bytes, (t / "outside/big.md").string().size());  // the link's own size
  EXPECT_EQ(link->mtime, lstat_ns(root / "link.md"));
  // A subtree through a link is not walked either.
  EXPECT_TRUE(walk_subtree(root, "dirlink").empty());
}

// Names made on a system with another encoding (here GBK's "第一章" and "序"): no node, nothing
// under such a folder, and never a garbled path; the walk says what it left out. Names it would not
// list anyway (not a card, hidden, ignored) are not mentioned.
TEST(Walk, NamesThatAreNotUtf8AreLeftOutAndTold) {
  tsm_test::TempDir t;
  make_tree(t.path(), {"\xB5\xDA\xD2\xBB\xD5\xC2/c.md", "\xB5\xDA\xD2\xBB\xD5\xC2/inner/d.md", "\xD0\xF2.md",
                       "ok/\xFF.txt", "ok/e.md", "\xFE.png", ".\xFE.md", "drop\xFE.md"});
  write_file(t / ".ignore", "drop*\n");
  Unnamed unnamed;
  std::vector<FsNode> nodes = tessomar_project::walk::walk(t.path(), &unnamed);
  EXPECT_EQ(rels(nodes), (std::set<std::string>{"ok/", "ok/e.md"}));
  EXPECT_EQ(unnamed, (Unnamed{"ok/\uFFFD.txt", "\uFFFD\uFFFD.md", "\uFFFD\uFFFD\u04BB\uFFFD\uFFFD"}));
  tessomar_project::walk::walk(t.path(), [] { return true; }, &unnamed);
  EXPECT_EQ(unnamed.size(), 3u);
  EXPECT_EQ(rels(walk_subtree(t.path(), "ok", &unnamed)), (std::set<std::string>{"ok/", "ok/e.md"}));
  EXPECT_EQ(unnamed, (Unnamed{"ok/\uFFFD.txt"}));
  EXPECT_TRUE(walk_subtree(t.path(), "\xB5\xDA\xD2\xBB\xD5\xC2").empty());
}

// Cards are stated in batches by folder: every card gets its own size, whatever the folder runs
// (a folder's cards split by a subfolder's, neighbours whose names differ in the last letter, more
// cards than one batch holds).
TEST(Walk, EveryCardGetsItsOwnSizeWhateverTheFolderRuns) {
  tsm_test::TempDir t;
  std::vector<std::string> cards = {"top.md", "ab/x.md", "ac/y.md"};
  for (int i = 0; i < 1200; ++i) cards.push_back("a/" + std::to_string(i) + ".md");
  for (int i = 0; i < 5; ++i) cards.push_back("a/b/" + std::to_string(i) + ".md");
  for (std::size_t i = 0; i < cards.size(); ++i) write_file(t / cards[i], std::string(i + 1, 'x'));
  std::vector<FsNode> nodes = tessomar_project::walk::walk(t.path());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string& rel = cards[i];
    const FsNode* n = find(nodes, rel);
    ASSERT_NE(n, nullptr) << rel;
    EXPECT_EQ(n->bytes, i + 1) << rel;
  }
}

// Folders are listed on several threads: the nodes, their order included, must be those a walk on
// one thread gives, on a tree with every rule at work in many folders at several depths.
TEST(Walk, ListingOnManyThreadsGivesWhatOneThreadGives) {
  tsm_test::TempDir t;
  std::vector<std::string> paths;
  for (int a = 0; a < 12; ++a) {
    std::string top = "卷" + std::to_string(a) + "/";
    for (int b = 0; b < 6; ++b) {
      std::string mid = top + "章" + std::to_string(b) + "/";
      for (const char* card : {"x.md", "y.txt", "_.md", ".h.md", "z.typ", "skip.txt", "n.json"})
        paths.push_back(mid + card);
      paths.push_back(mid + "深/更深/c.md");
    }
  }
  for (const char* p : {"repo/.git/", "repo/in.md", "repo/drop.md", "repo/sub/drop.md", "repo/sub/keep.md",
                        ".hidden/x.md", ".back/x.md", "bad\xff/c.md", "bad\xff/inner/d.md", "_.md", "top.md"})
    paths.push_back(p);
  for (const std::string& p : paths) make_tree(t.path(), {p});
  write_file(t / ".ignore", "skip.txt\n!.back/\n");
  write_file(t / "卷3/.ignore", "!skip.txt\n章2/\n");
  write_file(t / "卷5/章1/.ignore", "*.md\n");
  write_file(t / "repo/.gitignore", "drop.md\n");
  write_file(t / "repo/sub/.gitignore", "!drop.md\n");
  fs::create_symlink(t / "卷0", t / "卷链");

  auto on_one_thread = [](auto&& walk_it) {
    std::vector<FsNode> nodes;
    std::thread([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(sched_getcpu(), &one);
      ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
      nodes = walk_it();
    }).join();
    return nodes;
  };
  std::vector<FsNode> one = on_one_thread([&] { return tessomar_project::walk::walk(t.path()); });
  EXPECT_GT(one.size(), 400u);
  EXPECT_TRUE(find(one, "卷3/章1/skip.txt"));
  EXPECT_FALSE(find(one, "卷3/章2"));
  EXPECT_FALSE(find(one, "卷5/章1/x.md"));
  EXPECT_TRUE(find(one, "repo/sub/drop.md"));
  EXPECT_FALSE(find(one, "repo/drop.md"));
  EXPECT_TRUE(find(one, ".back/x.md"));
  EXPECT_FALSE(find(one, "卷链"));
  for (int round = 0; round < 5; ++round) EXPECT_EQ(tessomar_project::walk::walk(t.path()), one) << round;
  // The order itself, against the system's own listing: the folders depth first, each before what
  // it holds, then the card files in the order met on that descent.
  std::vector<std::string> folders, files;
  std::function<void(const fs::path&, const std::string&)> descend = [&](const fs::path& dir, const std::string& rel) {
    DIR* d = ::opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::pair<std::string, bool>> entries;
    while (const struct dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') entries.emplace_back(e->d_name, e->d_type == DT_DIR);
    ::closedir(d);
    for (const auto& [name, is_dir] : entries) {
      std::string child = rel.empty() ? name : rel + "/" + name;
      if (is_dir) {
        folders.push_back(child);
        descend(dir / name, child);
      } else if (name.ends_with(".md") && name != "_.md") {
        files.push_back(child);
      }
    }
  };
  descend(t / "卷0", "卷0");
  std::vector<std::string> expected = {"卷0"};
  expected.insert(expected.end(), folders.begin(), folders.end());
  expected.insert(expected.end(), files.begin(), files.end());
  std::vector<std::string> listed;
  for (const FsNode& n : walk_subtree(t.path(), "卷0"))
    if (n.is_dir || n.rel.ends_with(".md")) listed.push_back(n.rel);
  EXPECT_EQ(listed, expected);

  std::vector<FsNode> sub = on_one_thread([&] { return walk_subtree(t.path(), "卷3"); });
  EXPECT_EQ(walk_subtree(t.path(), "卷3"), sub);
  EXPECT_FALSE(find(sub, "卷3/章2"));
}

TEST(Walk, SubtreeListsItsFolderWithRootRelativePaths) {
  tsm_test::TempDir t;
  make_tree(t.path(), {"a/b/_.md", "a/b/c.md", "a/b/d/e.md", "a/x.md"});
  std::vector<FsNode> nodes = walk_subtree(t.path(), "a/b");
  EXPECT_EQ(rels(nodes), (std::set<std::string>{"a/b/", "a/b/d/", "a/b/c.md", "a/b/d/e.md"}));
  const FsNode* b = find(nodes, "a/b");
  EXPECT_EQ(parent_of(b->rel), "a");
  EXPECT_EQ(b->body_file, (t / "a/b/_.md").string());
  EXPECT_EQ(collect(t.path(), t / "a/b", true), nodes);
  EXPECT_EQ(collect(t.path(), t.path(), false), tessomar_project::walk::walk(t.path()));

  for (std::string_view bad : {"", "a/../a/b", "./a", "a//b", "/a", "a/b/c.md", "missing"})
    EXPECT_TRUE(walk_subtree(t.path(), bad).empty()) << bad;
  EXPECT_TRUE(collect(t / "a", t.path(), true).empty());
}

TEST(Walk, RepositoriesAndProjectRecordsAreNeverEntered) {
  // Whatever re-includes them, these folders hold no project folders or cards, at any depth.
  for (const char* list : {"!*/\n", "!*\n", "!**\n", "!/*\n", "!.*\n"}) {
    for (const char* file : {".gitignore", ".ignore"}) {
      SCOPED_TRACE(std::string(file) + ": " + list);
      tsm_test::TempDir t;
      make_tree(t.path(), {".git/objects/ab/cd.md", ".git/HEAD.md", ".jj/repo/x.md", ".tessomar/trash/1-a.md",
                           "sub/.git/objects/e.md", "sub/c.md", "notes.md"});
      write_file(t / file, list);
      std::set<std::string> got = rels(tessomar_project::walk::walk(t.path()));
      for (const std::string& rel : got) {
        EXPECT_EQ(rel.find(".git"), std::string::npos) << rel;
        EXPECT_EQ(rel.find(".jj"), std::string::npos) << rel;
        EXPECT_EQ(rel.find(".tessomar"), std::string::npos) << rel;
      }
      EXPECT_TRUE(got.contains("sub/c.md"));
      EXPECT_TRUE(walk_subtree(t.path(), ".git/objects").empty());
      EXPECT_TRUE(walk_subtree(t.path(), ".tessomar/trash").empty());
      struct stat st{};
      ASSERT_EQ(::lstat((t / ".tessomar/trash/1-a.md").c_str(), &st), 0);
      EXPECT_FALSE(leaf_node(".tessomar/trash/1-a.md", (t / ".tessomar/trash/1-a.md").string(), st));
    }
  }
}

TEST(Walk, LeafNodeAndParentOf) {
  tsm_test::TempDir t;
  make_tree(t.path(), {"a/_.md", "a/x.pdf", "a/c.md"});
  write_file(t / ".ignore", "c.md\n");
  struct stat st{};
  ASSERT_EQ(::lstat((t / "a/c.md").c_str(), &st), 0);
  // No ignore rule applies to a single file.
  std::optional<FsNode> c = leaf_node("a/c.md", (t / "a/c.md").string(), st);
  ASSERT_TRUE(c);
  EXPECT_EQ(parent_of(c->rel), "a");
  EXPECT_EQ(c->bytes, static_cast<std::uint64_t>(st.st_size));
  EXPECT_EQ(c->mtime, lstat_ns(t / "a/c.md"));
  EXPECT_FALSE(c->is_dir);
  EXPECT_FALSE(leaf_node("a/_.md", (t / "a/_.md").string(), st));
  EXPECT_FALSE(leaf_node("a/x.pdf", (t / "a/x.pdf").string(), st));
  st.st_mtim.tv_sec = -5;
  EXPECT_FALSE(leaf_node("a/c.md", (t / "a/c.md").string(), st)->mtime);

  const std::pair<const char*, const char*> table[] = {
      {"a/b/c.md", "a/b"}, {"c.md", ""}, {"/c.md", ""}, {"a/", "a"}, {"", ""}};
  for (auto [rel, want] : table) EXPECT_EQ(parent_of(rel), want) << rel;
}

}  // namespace
