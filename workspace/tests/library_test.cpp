/*
 * Exercises creating, listing and registering projects against a data root and home of the test's
 * own. The fixture's `make` creates a project in the default projects root and registers it, while
 * `registered` opens the store anew to read the rows. Several tests then move, delete or damage
 * folders behind the registry's back and check what survives. A listing drops the row of a
 * vanished folder only inside the projects root; elsewhere the folder is left out of the list but
 * its row stays.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/fs.h"
#include "project/project.h"
#include "project/setup.h"
#include "workspace/corpus.h"
#include "workspace/library.h"
#include "workspace/tests/library_fixture.h"

using namespace tessomar_workspace;
using tsm_test::Library;
using tessomar_project::Project;
using tsm_test::read_file;
using tsm_test::write_file;

namespace {

// The cards of a project in tree order, one line each: depth as indentation, title, "/" for a
// folder, and the body after " = ".
std::string outline(const fs::path& root) {
  // A failed opening comes back as text, so the caller's comparison fails and shows the reason.
  // The card 开篇 at depth 1 gives two spaces, its title, " = ", its body and ";"; an empty body
  // leaves out the " = ".
  auto p = Project::open_impl(root, true);
  if (!p) return p.error().to_string();
  std::string out;
  for (const auto& c : p->list_cards()) {
    out += std::string(2 * c.depth, ' ') + c.title + (c.kind == tessomar_project::NodeKind::folder ? "/" : "");
    if (!c.body.empty()) out += " = " + c.body.str();
    out += ";";
  }
  return out;
}

}  // namespace

TEST_F(Library, EachTemplateSeedsItsTreeInOrderAndRegisters) {
  const std::pair<const char*, std::string> want[] = {
      {"blank", ""},
      {"cardbox", "灵感/;资料/;草稿/;"},
      {"book", "前言 = 在此写下这本书的缘起。\n;第一章/;  开篇 = 第一章从这里落笔。\n;"},
      {"paper",
       "摘要 = 一段话讲清问题、方法与发现。\n;引言 = 研究背景与问题。\n;方法 = 怎么做的。\n;结果 = 发现了什么。\n;"
       "讨论 = 意味着什么、局限与展望。\n;参考文献 = \n;"},
      {"column", "选题池/;  第一篇 = 从一个选题开始。\n;已发布/;"},
      {"journal", "随笔/;摘抄/;"},
  };
  ASSERT_EQ(templates().size(), 6u);
  // The index ties each expected tree to the order of `templates()`. Each title includes the
  // template's id, so no name is taken and no number is added.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(templates()[i].id, want[i].first);
    fs::path root = make(std::string("作品") + want[i].first, want[i].first);
    EXPECT_EQ(outline(root), want[i].second) << want[i].first;
    EXPECT_EQ(root, lib() / (std::string("作品") + want[i].first + ".tsm"));
  }
  EXPECT_EQ(registered().size(), 6u);
  EXPECT_EQ(templates()[2].blurb, "前言 + 第一章，边写边加章。");
}

TEST_F(Library, TakenNamesGetANumberAndTheProjectIsTitledSo) {
  fs::path first = make("我的书", "book");
  fs::path second = make("我的书", "book");
  EXPECT_EQ(first.filename(), "我的书.tsm");
  EXPECT_EQ(second.filename(), "我的书 2.tsm");
  EXPECT_EQ(tessomar_project::read_meta(second)->title, "我的书 2");
  EXPECT_EQ(outline(second), outline(first));

  // A plain file takes the name just as a project folder does.
  write_file(lib() / "稿.tsm", "a plain file");
  EXPECT_EQ(make("稿").filename(), "稿 2.tsm");

  // A colliding 40-character title is cut to leave room for " 2", the cut's trailing space dropped.
  std::string forty = std::string(37, 'a') + "  x";
  make(forty);
  // 40 characters less 2 for " 2" leave 38, the 37 letters and one space. With that space dropped
  // the title has 39 characters, not 40.
  EXPECT_EQ(make(forty).filename(), std::string(37, 'a') + " 2.tsm");
}

TEST_F(Library, CreationRefusesBeforeCreatingAnything) {
  // An id must match exactly: another letter case, an unknown word and empty text get the same
  // refusal.
  for (const char* id : {"Book", "novel", ""}) {
    auto r = create_project_unique_at(data(), lib(), "书", id);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().to_string(), std::string("未知模版 id：") + id + "（见 `tessomar templates`）");
  }
  // `lib()` makes this folder itself, so finding it empty shows that no project folder was left in
  // it.
  EXPECT_TRUE(fs::is_empty(lib()));

  // The template id is valid now, so the failure comes from the store, and still no unregistered
  // project may stay behind.
  break_store();
  auto r = create_project_unique_at(data(), lib(), "书", "book");
  ASSERT_FALSE(r);
  EXPECT_TRUE(fs::is_empty(lib()));
}

TEST_F(Library, ListingPrunesOnlyVanishedFoldersInsideTheProjectsRoot) {
  EXPECT_TRUE(projects_list_at(data()).empty());
  EXPECT_TRUE(projects_registry_is_empty());
  fs::path a = make("甲", "book");
  fs::path b = make("乙");
  // The canonical form matches the text the registry stores, even where the temporary folder is
  // reached through a link.
  fs::path outside = make_in(fs::canonical(dir.path()) / "elsewhere", "丙");
  {
    Store s = store();
    // Neither this folder nor its parent exists, as with a volume that is not mounted, so its
    // absence does not prove the project deleted.
    ASSERT_TRUE(s.register_project((dir / "unmounted/vol/丁.tsm").string(), "丁", ""));
  }
  fs::remove_all(b);
  fs::remove_all(outside);

  // Only 甲 is listed, yet three rows remain: 乙 lay in the projects root and loses its row, while 丙
  // and 丁 lay outside it.
  std::vector<ProjectMeta> list = projects_list_at(data());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].root, a.string());
  EXPECT_EQ(list[0].title, "甲");
  // The book template holds the cards 前言 and 开篇 and the folder 第一章.
  EXPECT_EQ(list[0].stats.cards, 2u);
  EXPECT_EQ(list[0].stats.folders, 1u);
  EXPECT_EQ(list[0].default_card_format, "md");
  EXPECT_TRUE(list[0].updated_at_ms.has_value());
  std::vector<std::string> rows = registered();
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> kept = {(fs::canonical(dir.path()) / "elsewhere/丙.tsm").string(), a.string(),
                                   (dir / "unmounted/vol/丁.tsm").string()};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(rows, kept);
  EXPECT_FALSE(projects_registry_is_empty());

  // Without tree.yaml the time comes from project.yaml alone.
  fs::remove(a / ".tessomar/tree.yaml");
  // UTIME_OMIT leaves the access time alone. The modification time of 1700000000 s and 123456789
  // ns becomes 1700000000 * 1000 + 123 ms, the remainder being cut off.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (a / ".tessomar/project.yaml").c_str(), times, 0), 0);
  list = projects_list_at(data());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].updated_at_ms, 1700000000123u);
}

// A project that does not open is still the author's: it stays listed, told, under its folder's
// name; a card its reader refuses is counted as `projects stats` counts it.
TEST_F(Library, ListingKeepsAProjectThatDoesNotOpenAndCountsRefusedCardsUnreadable) {
  fs::path a = make("甲", "book");
  fs::path b = make("乙");
  // A FIFO has a card's name but is no regular file. A plain open for reading would block until a
  // writer came, so the listing must count it without waiting.
  ASSERT_EQ(::mkfifo((b / "管道.md").c_str(), 0600), 0);
  tsm_test::write_file(a / ".tessomar/project.yaml", "title: [\n");

  std::vector<ProjectMeta> list = projects_list_at(data());
  ASSERT_EQ(list.size(), 2u);
  // The order of the listing is not relied on.
  if (list[0].root != a.string()) std::swap(list[0], list[1]);
  EXPECT_EQ(list[0].root, a.string());
  EXPECT_EQ(list[0].title, a.filename().string());
  ASSERT_TRUE(list[0].unreadable);
  EXPECT_FALSE(list[0].unreadable->empty());
  EXPECT_EQ(list[0].stats, projects::ProjectStats{});
  EXPECT_FALSE(list[1].unreadable);
  EXPECT_EQ(list[1].stats.uncounted, 0u);
  EXPECT_EQ(list[1].stats.unreadable, 1u);
}

// A link whose target is missing is still present, because the entry itself exists. Gone needs an
// existing parent folder; without one the state is unknown. `classify` reports the gone and
// unknown paths and leaves out the present one.
TEST(RootState, PresentGoneOrUnknown) {
  tsm_test::TempDir dir;
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(root_state(dir / "dangling"), RootState::present);
  EXPECT_EQ(root_state(dir / "missing"), RootState::gone);
  EXPECT_EQ(root_state(dir / "no/parent"), RootState::unknown);
  PruneScan scan = classify({dir / "missing", dir.path(), dir / "no/parent"});
  EXPECT_EQ(scan.gone, std::vector<fs::path>{dir / "missing"});
  EXPECT_EQ(scan.unknown, std::vector<fs::path>{dir / "no/parent"});
}

TEST_F(Library, RegistrationKeepsOneRowPerMovedProjectAndRefusesRoots) {
  fs::path a = make("甲");
  // `make` has registered it already, and repeating that adds no second row.
  ASSERT_TRUE(corpus_register(a));
  EXPECT_EQ(registered(), std::vector<std::string>{a.string()});

  // Moved inside the projects root: the old row goes.
  fs::path moved = lib() / "甲-新.tsm";
  fs::rename(a, moved);
  ASSERT_TRUE(corpus_register(moved));
  EXPECT_EQ(registered(), std::vector<std::string>{moved.string()});

  // Copied: both folders exist, both rows stay.
  fs::copy(moved, a, fs::copy_options::recursive);
  ASSERT_TRUE(corpus_register(a));
  EXPECT_EQ(registered().size(), 2u);

  fs::create_directories(dir / "home/Documents");
  // The last path is the projects root again, spelled through `..`, so comparing the given text
  // alone would miss it.
  for (const fs::path& refused : {lib(), dir / "home/Documents", lib() / ".." / "tessomar"}) {
    auto r = corpus_register(refused);
    ASSERT_FALSE(r) << refused;
    EXPECT_NE(r.error().message().find("拒绝把「"), std::string::npos) << r.error().to_string();
  }
  // This folder lies inside the projects root but is not the root itself, so it is refused for
  // another reason: it holds no project.
  fs::create_directories(lib() / "plain");
  auto r = corpus_register(lib() / "plain");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "不是砚舟项目，无法登记进语料库");
}
