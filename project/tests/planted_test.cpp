// A project is a folder others write (a co-author, a sync client): what is planted where its
// records, cards and locks belong is refused with its reason, never waited on and never read
// whole, and nothing appears where a planted link points.

#include <gtest/gtest.h>

#include <chrono>

#include "common/folder.h"
#include "common/tests/support.h"
#include "project/body.h"
#include "project/card_trash.h"
#include "project/project.h"
#include "project/setup.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using tsm_test::Planted;
using tsm_test::planted_name;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Planted kPlanted[] = {Planted::sparse_giant, Planted::fifo, Planted::link};

class PlantedInAProject : public ::testing::Test {
 protected:
  // A fresh project of its own for each case, beside a folder of the author's it must not touch.
  fs::path make_project(Planted what, const std::string& place) {
    const fs::path root = t / (place + "-" + std::to_string(static_cast<int>(what)));
    EXPECT_TRUE(Project::write_scaffold(root, "书"));
    tsm_test::write_file(root / "卷一" / "开头.md", "第一张卡\n");
    tsm_test::write_file(root / "尾声.md", "完\n");
    return root;
  }
  // Nothing but what the author put there.
  void expect_outside_untouched(Planted what) {
    EXPECT_EQ(tsm_test::list_dir(outside), std::vector<std::string>{"mine.md"}) << planted_name(what);
    EXPECT_EQ(tsm_test::read_file(outside / "mine.md"), "作者的文件\n") << planted_name(what);
  }

  tsm_test::TempDir t;
  fs::path outside = t / "outside";
  tsm_test::EnvScope env{{"HOME", t.path().string()}, {"TESSOMAR_ROOT", (t.path() / "data").string()}};

  void SetUp() override { tsm_test::write_file(outside / "mine.md", "作者的文件\n"); }
};

// tree.yaml planted: the project opens with its structure marked unusable and the reason, and no
// write replaces what stands there.
TEST_F(PlantedInAProject, AStructureFileIsRefusedAndNeverWrittenOver) {
  for (Planted what : kPlanted) {
    const fs::path root = make_project(what, "tree");
    tsm_test::plant(tree_yaml(root), what, outside / "mine.md");
    std::optional<Result<Project>> opened;
    ASSERT_TRUE(tsm_test::ends_within([&] { opened.emplace(Project::open_impl(root, false)); })) << planted_name(what);
    ASSERT_TRUE(*opened) << planted_name(what) << ": " << (*opened).error().to_string();
    Project& p = opened->value();
    ASSERT_TRUE(p.tree_unusable()) << planted_name(what);
    const std::string words = what == Planted::sparse_giant ? "大得不正常" : "链接、管道";
    EXPECT_NE(p.tree_unusable()->message().find(words), std::string::npos) << p.tree_unusable()->message();
    EXPECT_FALSE(p.guard_structure_write()) << planted_name(what);
    EXPECT_EQ(fs::symlink_status(tree_yaml(root)).type(),
              what == Planted::link ? fs::file_type::symlink
                                    : what == Planted::fifo ? fs::file_type::fifo : fs::file_type::regular)
        << planted_name(what);
    expect_outside_untouched(what);
  }
}

TEST_F(PlantedInAProject, ARecordOrACardIsRefusedWithItsReason) {
  for (Planted what : kPlanted) {
    const fs::path root = make_project(what, "records");
    tsm_test::plant(root / ".tessomar" / "project.yaml", what, outside / "mine.md");
    std::optional<tessomar_common::Result<ProjectFile>> meta;
    ASSERT_TRUE(tsm_test::ends_within([&] { meta.emplace(read_meta(root)); })) << planted_name(what);
    ASSERT_FALSE(*meta) << planted_name(what);
    EXPECT_EQ(meta->error().kind(), what == Planted::sparse_giant ? ErrorKind::too_large : ErrorKind::not_regular)
        << meta->error().to_string();

    tsm_test::plant(root / "尾声.md", what, outside / "mine.md");
    std::optional<format::BodyRead> body;
    ASSERT_TRUE(tsm_test::ends_within([&] { body.emplace(format::read_body_result(root / "尾声.md", root)); }));
    const auto* bad = std::get_if<format::BodyRead::Unreadable>(&body->v);
    ASSERT_NE(bad, nullptr) << planted_name(what);
    const format::BodyRead::Why why = what == Planted::sparse_giant ? format::BodyRead::Why::too_large
                                      : what == Planted::fifo        ? format::BodyRead::Why::not_regular
                                                                     : format::BodyRead::Why::link_outside;
    EXPECT_EQ(bad->why, why) << planted_name(what) << ": " << bad->reason;
    expect_outside_untouched(what);
  }
}

// The tree lock with a link or a pipe at its name, or the whole `.tessomar` replaced by a link to a
// folder of the author's: the lock is refused and nothing is created where they point.
TEST_F(PlantedInAProject, TheTreeLockNeverLeadsOutside) {
  for (Planted what : {Planted::fifo, Planted::link}) {
    const fs::path root = make_project(what, "lock");
    tsm_test::plant(root / ".tessomar" / "tree.lock", what, outside / "tree.lock");
    std::optional<tessomar_common::Result<tessomar_common::LockHandle>> lock;
    ASSERT_TRUE(tsm_test::ends_within([&] { lock.emplace(lock_tree_within(root, 1s)); })) << planted_name(what);
    ASSERT_FALSE(*lock) << planted_name(what);
    EXPECT_EQ(lock->error().kind(), ErrorKind::not_regular) << lock->error().to_string();
    expect_outside_untouched(what);
  }
  const fs::path root = make_project(Planted::link, "meta");
  fs::rename(root / ".tessomar", t / "meta-moved");
  fs::create_directory_symlink(outside, root / ".tessomar");
  EXPECT_FALSE(lock_tree_within(root, 0s));
  expect_outside_untouched(Planted::link);
}

// The card trash replaced by a link to a folder of the author's: a deletion moves no card there,
// nothing there is listed, and a purge removes nothing there.
TEST_F(PlantedInAProject, ATrashReplacedByALinkTakesNothingOut) {
  const fs::path root = make_project(Planted::link, "trash");
  tsm_test::write_file(outside / "1-旧稿.md", "作者的旧稿\n");
  fs::create_directory_symlink(outside, root / ".tessomar" / "trash");
  Result<Project> p = Project::open_impl(root, false);
  ASSERT_TRUE(p) << p.error().to_string();
  std::string id;
  for (const auto& [node, r] : p->built().resolved)
    if (r.rel == "尾声.md") id = std::string(node);
  ASSERT_FALSE(id.empty());
  EXPECT_FALSE(p->delete_node(id));
  EXPECT_EQ(tsm_test::read_file(root / "尾声.md"), "完\n");
  EXPECT_TRUE(restore::list_trash(root).empty());
  EXPECT_EQ(Project::trash_purge_all_at(root), 0u);
  EXPECT_EQ(tsm_test::list_dir(outside), (std::vector<std::string>{"1-旧稿.md", "mine.md"}));
}

}  // namespace
