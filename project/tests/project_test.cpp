// The project handle: opening, the install and persist protocol under the tree lock, local
// reloads and the background rescan hand-over.

#include "project/project.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/ident.h"
#include "common/tests/held_in_child.h"
#include "common/tests/support.h"
#include "platform/fs.h"
#include "project/snapshot.h"
#include "project/yaml.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

class ProjectHandle : public ::testing::Test {
 protected:
  fs::path root() const { return t.path() / "书"; }
  fs::path tree_path() const { return tree_yaml(root()); }

  // A project with two cards in a folder and one at the top level.
  void make_project() {
    ASSERT_TRUE(Project::write_scaffold(root(), "书"));
    write_file(root() / "卷一" / "开头.md", "第一张卡\n");
    write_file(root() / "卷一" / "第二.txt", "第二张\n");
    write_file(root() / "尾声.md", "完\n");
  }

  Project open(bool read_only = false) {
    Result<Project> p = Project::open_impl(root(), read_only);
    EXPECT_TRUE(p) << (p ? "" : p.error().to_string());
    return std::move(p).value();
  }

  static std::string id_at(const Project& p, std::string_view rel) {
    for (const auto& [id, r] : p.built().resolved)
      if (r.rel == rel) return std::string(id);
    return {};
  }

  tsm_test::TempDir t;
  tsm_test::EnvScope env{{"HOME", t.path().string()}, {"TESSOMAR_ROOT", (t.path() / "data").string()}};
};

TEST_F(ProjectHandle, MissingProjectYamlNamesTheFolder) {
  fs::create_directories(root());
  Result<Project> p = Project::open_impl(root(), false);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().to_string(), "不是 .tessomar 项目（缺 project.yaml）: " + root().string());
}

TEST_F(ProjectHandle, FirstInstallCreatesTreeYamlWithMatchingFingerprint) {
  make_project();
  fs::remove(tree_path());
  Project p = open();
  ASSERT_TRUE(fs::exists(tree_path()));
  ASSERT_TRUE(p.tree_fingerprint());
  EXPECT_EQ(*p.tree_fingerprint(), tessomar_common::sha256_hex(read_file(tree_path())));
  EXPECT_EQ(p.tree().nodes.size(), 4u);
  EXPECT_EQ(format::parse_tree_yaml(read_file(tree_path())).value(), p.tree());
  EXPECT_FALSE(fs::exists(root() / ".tessomar" / "tree.yaml.tmp"));

  // Reopening an unchanged project finds the record current and writes nothing.
  std::string before = read_file(tree_path());
  Project again = open();
  EXPECT_FALSE(again.built().changed);
  EXPECT_EQ(read_file(tree_path()), before);
  EXPECT_EQ(id_at(again, "卷一/开头.md"), id_at(p, "卷一/开头.md"));
}

TEST_F(ProjectHandle, AnOpenWithoutTreeYamlStatesEachCardAsAWalkThatStatesDoes) {
  // The open reads every card and states it from the file it opened: links, a link that leaves
  // the project, a dangling one and a pipe must come out as a stating walk gives them.
  make_project();
  write_file(t.path() / "外面.md", "项目之外\n");
  fs::create_symlink("尾声.md", root() / "链接.md");
  fs::create_symlink(t.path() / "外面.md", root() / "出界.md");
  fs::create_symlink("没有.md", root() / "断链.md");
  ASSERT_EQ(::mkfifo((root() / "管道.md").c_str(), 0600), 0);
  write_file(root() / "空.md", "");
  fs::remove(tree_path());

  Project p = open();
  std::vector<walk::FsNode> stated = walk::walk(root());
  EXPECT_EQ(p.disk_nodes(), stated);
  tree::Built expected = tree::build_with(root(), stated, TreeFile{}, {}, true, nullptr);
  auto by_path = [](const TreeFile& tree) {
    std::map<std::string, NodeMeta> out;
    for (const auto& [id, meta] : tree.nodes) out.emplace(meta.path, meta);
    return out;
  };
  EXPECT_EQ(by_path(p.tree()), by_path(expected.tree));
  EXPECT_EQ(by_path(p.tree()).size(), 9u);
  for (const walk::FsNode& n : p.disk_nodes()) EXPECT_EQ(n.is_dir, !n.bytes) << n.rel;
}

// Names made on another system (GBK's "序" and "第一章") are in no record, under no garbled path:
// the handle tells what the open, a rescan and a local reload left out.
TEST_F(ProjectHandle, NamesThatAreNotUtf8AreLeftOutOfTheRecordAndTold) {
  make_project();
  write_file(root() / "\xD0\xF2.md", "序\n");
  write_file(root() / "\xB5\xDA\xD2\xBB\xD5\xC2" / "c.md", "第一章\n");
  Project p = open();
  const walk::Unnamed both = {"\uFFFD\uFFFD.md", "\uFFFD\uFFFD\u04BB\uFFFD\uFFFD"};
  EXPECT_EQ(p.unnamed(), both);
  EXPECT_EQ(read_file(tree_path()).find("\uFFFD"), std::string::npos);
  EXPECT_EQ(p.list_cards().size(), 4u);  // the folder 卷一 and three cards

  write_file(root() / "卷一" / "\xFE.txt", "x\n");
  ASSERT_TRUE(p.reload_local({"卷一"}));
  EXPECT_EQ(p.unnamed(), (walk::Unnamed{"卷一/\uFFFD.txt", "\uFFFD\uFFFD.md", "\uFFFD\uFFFD\u04BB\uFFFD\uFFFD"}));
  fs::remove(root() / "\xD0\xF2.md");
  std::optional<FsSnapshot> snapshot = scan_fs(root(), p.known_leaves());
  ASSERT_TRUE(snapshot);
  snapshot->generation = p.local_changes();
  ASSERT_TRUE(p.reconcile_with(std::move(*snapshot)));
  EXPECT_EQ(p.unnamed(), (walk::Unnamed{"卷一/\uFFFD.txt", "\uFFFD\uFFFD\u04BB\uFFFD\uFFFD"}));
  EXPECT_EQ(read_file(tree_path()).find("\uFFFD"), std::string::npos);
}

// A folder that goes away and comes back under its name (moved aside and back, or swapped for a
// link a moment) gets a new id each time; the lost record left at a path a live one holds can never
// be given back and goes, so the records do not pile up and the cards keep their ids.
TEST_F(ProjectHandle, LostRecordsAtAPathTakenAgainAreDropped) {
  make_project();
  Project p = open();
  const std::string card = id_at(p, "卷一/开头.md");
  auto lost = [&] {
    return std::count_if(p.tree().nodes.begin(), p.tree().nodes.end(), [](const auto& n) { return n.second.lost; });
  };
  for (int round = 0; round < 6; ++round) {
    fs::rename(root() / "卷一", root() / "卷一x");
    ASSERT_TRUE(p.reload_local({"卷一", "卷一x"}));
    fs::rename(root() / "卷一x", root() / "卷一");
    ASSERT_TRUE(p.reload_local({"卷一", "卷一x"}));
    EXPECT_EQ(id_at(p, "卷一/开头.md"), card) << round;
    // At most the folder's record under the other name, until that name is taken again.
    EXPECT_LE(lost(), 1) << round;
  }
  EXPECT_EQ(format::parse_tree_yaml(read_file(tree_path())).value(), p.tree());
  // A lost record whose path is free stays: the same text coming back under another name finds it.
  const std::string end = id_at(p, "尾声.md");
  fs::rename(root() / "尾声.md", t.path() / "尾声.md");
  ASSERT_TRUE(p.reload_local({"尾声.md"}));
  ASSERT_TRUE(p.tree().nodes.contains(end));
  EXPECT_TRUE(p.tree().nodes.at(end).lost);
  fs::rename(t.path() / "尾声.md", root() / "尾声二.md");
  ASSERT_TRUE(p.reload_local({"尾声二.md"}));
  EXPECT_EQ(id_at(p, "尾声二.md"), end);
}

// Copies of one text in a folder seen under two names in turn (moved aside and back, as a swap for
// a link does): the copies cannot keep their ids (their fingerprint is shared), and the records left
// behind, the same files by fingerprint, size and time as the live ones, or folders, which are
// matched by path only, go at once; so however often it happens, no lost record stays. Copies made
// at different times, a card whose text is its own and the chosen work's folder stay when lost.
TEST_F(ProjectHandle, LostRecordsNoWalkCanGiveBackAreDroppedAtOnce) {
  make_project();
  for (int i = 1; i <= 5; ++i) write_file(root() / "卷二" / ("稿" + std::to_string(i) + ".md"), "同一份稿\n");
  Project p = open();
  auto lost = [&] {
    return std::count_if(p.tree().nodes.begin(), p.tree().nodes.end(), [](const auto& n) { return n.second.lost; });
  };
  ASSERT_EQ(lost(), 0);
  for (int round = 0; round < 8; ++round) {
    fs::rename(root() / "卷二", root() / "卷二x");
    ASSERT_TRUE(p.reload_local({"卷二", "卷二x"}));
    EXPECT_EQ(lost(), 0) << round;
    fs::rename(root() / "卷二x", root() / "卷二");
    ASSERT_TRUE(p.reload_local({"卷二", "卷二x"}));
    EXPECT_EQ(lost(), 0) << round;
  }
  EXPECT_EQ(p.tree().nodes.size(), p.built().resolved.size());
  EXPECT_EQ(format::parse_tree_yaml(read_file(tree_path())).value(), p.tree());

  // What stays: two copies of one text made at different times, a card of its own text and the
  // folder chosen as the work, each taken out of the book.
  write_file(root() / "副本" / "甲.md", "两份一样的\n");
  write_file(root() / "副本" / "乙.md", "两份一样的\n");
  fs::last_write_time(root() / "副本" / "乙.md", fs::last_write_time(root() / "副本" / "甲.md") - std::chrono::hours(1));
  ASSERT_TRUE(p.reload_local({"副本"}));
  const std::string work = id_at(p, "卷一");
  ASSERT_TRUE(p.set_work_root(work));
  const std::vector<std::string> kept = {id_at(p, "副本/甲.md"), id_at(p, "副本/乙.md"), id_at(p, "尾声.md"), work};
  fs::rename(root() / "副本", t.path() / "副本");
  fs::rename(root() / "尾声.md", t.path() / "尾声.md");
  fs::rename(root() / "卷一", t.path() / "卷一");
  ASSERT_TRUE(p.reload_local({"副本", "尾声.md", "卷一"}));
  for (const std::string& id : kept) {
    ASSERT_TRUE(p.tree().nodes.contains(id)) << id;
    EXPECT_TRUE(p.tree().nodes.at(id).lost) << id;
  }
  // 副本's own record went (a folder no walk can match); 卷一's stays as the work.
  EXPECT_EQ(lost(), 6) << "甲, 乙, 尾声, 卷一 and 卷一's two cards";
}

TEST_F(ProjectHandle, ReadOnlyOpenNeverWritesTreeYaml) {
  make_project();
  std::string empty_record = read_file(tree_path());
  Project p = open(true);
  EXPECT_TRUE(p.built().changed);
  EXPECT_EQ(read_file(tree_path()), empty_record);
  EXPECT_TRUE(p.persist_tree());
  EXPECT_EQ(read_file(tree_path()), empty_record);
  EXPECT_EQ(p.set_work_root(std::nullopt).error().to_string(),
            "这份项目现在是只读的，改动不会存下来——它正被另一个任务占着写。");
}

TEST_F(ProjectHandle, MalformedTreeYamlGivesAnUnusableReadOnlyHandle) {
  make_project();
  write_file(tree_path(), "nodes: [\n");
  Project p = open();
  EXPECT_TRUE(p.read_only());
  ASSERT_TRUE(p.tree_unusable());
  EXPECT_TRUE(p.tree_unusable()->to_string().starts_with("解析失败: 第 2 行第 1 列：这里缺一个值"))
      << p.tree_unusable()->to_string();
  EXPECT_NE(p.tree_unusable()->record_fault(), nullptr);
  EXPECT_EQ(p.list_cards().size(), 4u);  // listed from the walk
  EXPECT_EQ(read_file(tree_path()), "nodes: [\n");

  std::string folder = id_at(p, "卷一");
  Status refused = p.set_work_root(folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "项目结构文件 .tessomar/tree.yaml 现在用不了（" + p.tree_unusable()->to_string() +
                "）——顺序、状态、作品范围都存在那份文件里，砚舟不会拿一份重建出来的结构覆盖它。请先处理那个文件，再重新打开项目。");
  EXPECT_EQ(refused.error().kind(), ErrorKind::read_only);
  // A local reload after a file change installs in memory only.
  write_file(root() / "新.md", "新\n");
  ASSERT_TRUE(p.reload_local({"新.md"}));
  EXPECT_EQ(p.list_cards().size(), 5u);
  EXPECT_EQ(read_file(tree_path()), "nodes: [\n");
}

TEST_F(ProjectHandle, OutsideRewriteIsDetectedAndNotOverwritten) {
  make_project();
  Project p = open();
  // Another writer replaces tree.yaml with a record of its own.
  TreeFile theirs = p.tree();
  theirs.work_root = id_at(p, "卷一");
  ASSERT_TRUE(format::write_yaml(root(), format::kTreeRecord, theirs));
  std::string their_bytes = read_file(tree_path());

  Status persisted = p.set_work_root(std::nullopt);
  ASSERT_FALSE(persisted);
  EXPECT_EQ(persisted.error().to_string(),
            "这本书的结构文件在别处被改过了（多半是另一个砚舟窗口，或命令行）。\n"
            "砚舟**没有**覆盖它——顺序、状态、作品范围都存在那份文件里，盲写会把对方刚排好的整份结构一起抹掉。\n"
            "请重新打开这个项目（或按 Ctrl+R 刷新）再改一次。");
  EXPECT_EQ(persisted.error().kind(), ErrorKind::changed_elsewhere);
  EXPECT_EQ(read_file(tree_path()), their_bytes);

  // A report-mode install refuses with its own text; nothing of the handle changes, the record
  // it had reconciled in place included.
  TreeFile record = p.tree();
  write_file(root() / "新.md", "新\n");
  Status reported = p.reload_local({"新.md"});
  ASSERT_FALSE(reported);
  EXPECT_EQ(reported.error().kind(), ErrorKind::changed_elsewhere);
  EXPECT_EQ(id_at(p, "新.md"), "");
  EXPECT_EQ(p.tree(), record);

  // A quiet install skips the write and installs all the same.
  ASSERT_TRUE(p.rebuild());
  EXPECT_NE(id_at(p, "新.md"), "");
  EXPECT_EQ(read_file(tree_path()), their_bytes);
}

TEST_F(ProjectHandle, PersistAfterProjectYamlVanishedDoesNotRecreateIt) {
  make_project();
  Project p = open();
  fs::remove(root() / ".tessomar" / "project.yaml");
  Status st = p.persist_tree();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind(), ErrorKind::project_gone);

  write_file(root() / "新.md", "新\n");
  Status reported = p.reload_local({"新.md"});
  ASSERT_FALSE(reported);
  EXPECT_EQ(reported.error().kind(), ErrorKind::project_gone) << reported.error().to_string();
  ASSERT_TRUE(p.rebuild());  // quiet: installed in memory only
  EXPECT_NE(id_at(p, "新.md"), "");
  EXPECT_FALSE(fs::exists(root() / ".tessomar" / "project.yaml"));
}

TEST_F(ProjectHandle, PersistWritesAndTakesTheFingerprintOfTheWrittenBytes) {
  make_project();
  Project p = open();
  std::string folder = id_at(p, "卷一");
  ASSERT_TRUE(p.set_work_root(folder));
  EXPECT_EQ(p.work_root(), folder);
  EXPECT_EQ(*p.tree_fingerprint(), tessomar_common::sha256_hex(read_file(tree_path())));
  Project again = open();
  EXPECT_EQ(again.tree().work_root, folder);
  // A second persist from the same handle goes through: its fingerprint is current.
  ASSERT_TRUE(p.set_work_root(std::nullopt));
  EXPECT_FALSE(open().tree().work_root);
}

TEST_F(ProjectHandle, LockHeldByAnotherProcessFailsReportAndSkipsQuietInstall) {
  make_project();
  Project p = open();
  std::string before = read_file(tree_path());
  tsm_test::HeldInChild holder([&] { return lock_tree_within(root(), std::chrono::seconds(0)); });
  ASSERT_TRUE(holder.holding());

  write_file(root() / "新.md", "新\n");
  auto start = std::chrono::steady_clock::now();
  Status reported = p.reload_local({"新.md"});
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reported);
  EXPECT_EQ(reported.error().to_string(),
            "另一个砚舟进程正占着这本书的结构文件——磁盘上的改动已经生效，只是结构没记上。稍后重新打开这个项目。");
  EXPECT_EQ(reported.error().kind(), ErrorKind::would_block);
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_EQ(id_at(p, "新.md"), "");

  ASSERT_TRUE(p.rebuild());  // quiet: installed without writing
  EXPECT_NE(id_at(p, "新.md"), "");
  EXPECT_EQ(read_file(tree_path()), before);
}

TEST_F(ProjectHandle, LockFileThatCannotBeOpenedFailsInBothModes) {
  make_project();
  Project p = open();
  fs::remove(root() / ".tessomar" / "tree.lock");
  fs::create_directories(root() / ".tessomar" / "tree.lock");  // a folder where the lock file goes
  write_file(root() / "新.md", "新\n");
  Status st = p.reload_local({"新.md"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "打不开这本书的结构锁");
  Status quiet = p.rebuild();  // the walk now holds the new card: the record would change
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error().message(), "打不开这本书的结构锁");
  EXPECT_EQ(id_at(p, "新.md"), "");
}

TEST_F(ProjectHandle, ReloadLocalDropsVanishedSubtreesAndRefusesEscapingPaths) {
  make_project();
  write_file(root() / "卷一" / "深" / "x.md", "x\n");
  Project p = open();
  ASSERT_EQ(p.list_cards().size(), 6u);
  fs::remove_all(root() / "卷一");
  ASSERT_TRUE(p.reload_local({"卷一"}));
  for (const walk::FsNode& n : p.disk_nodes()) EXPECT_FALSE(n.rel.starts_with("卷一")) << n.rel;
  EXPECT_EQ(p.list_cards().size(), 1u);
  EXPECT_EQ(p.local_changes(), 1u);

  for (const char* bad : {"", "../x.md", "a/./b.md", "/etc/passwd", "a//b.md", "a/.."}) {
    Status st = p.reload_local({"尾声.md", bad});
    EXPECT_FALSE(st) << bad;
  }
  EXPECT_EQ(p.local_changes(), 1u);  // refused before anything changed
}

TEST_F(ProjectHandle, SnapshotTakenBeforeALocalReloadIsRefused) {
  make_project();
  Project p = open();
  KnownLeaves known = p.known_leaves();
  std::optional<FsSnapshot> snap = scan_fs(root(), known);
  ASSERT_TRUE(snap);
  snap->generation = p.local_changes();
  ASSERT_TRUE(p.reload_local({"尾声.md"}));
  Status st = p.reconcile_with(std::move(*snap));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().to_string(), "快照已过期（扫描期间本项目发生过本地改动）——拒绝对账");

  std::optional<FsSnapshot> other = scan_fs(root(), known);
  other->root = t.path() / "别的";
  other->generation = p.local_changes();
  EXPECT_EQ(p.reconcile_with(std::move(*other)).error().to_string(),
            "快照扫的是另一个项目（" + (t.path() / "别的").string() + " ≠ " + root().string() + "）——拒绝对账");
}

TEST_F(ProjectHandle, SnapshotTakesInOutsideEditsWithoutReadingUntouchedCards) {
  make_project();
  write_file(root() / "卷一" / "_.md", "卷首语\n");
  Project p = open();
  std::string card = id_at(p, "卷一/开头.md");
  write_file(root() / "卷一" / "开头.md", "外面改过的第一张卡\n");

  KnownLeaves known = p.known_leaves();
  EXPECT_EQ(known.size(), 3u);
  // The root as the watcher may spell it, with a trailing separator.
  std::optional<FsSnapshot> snap = scan_fs(root().string() + "/", known);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->leaf_scans.size(), 1u);
  EXPECT_TRUE(snap->leaf_scans.contains("卷一/开头.md"));
  EXPECT_EQ(snap->folder_bodies.at("卷一").text, "卷首语\n");
  snap->generation = p.local_changes();
  ASSERT_TRUE(p.reconcile_with(std::move(*snap)));

  EXPECT_EQ(id_at(p, "卷一/开头.md"), card);
  EXPECT_EQ(p.tree().nodes.at(card).chars, CharCount::of(9));
  // The body comes from the scan: the file is gone now, yet the listing shows the new text.
  fs::remove(root() / "卷一" / "开头.md");
  EXPECT_EQ(p.get_card(card)->body, "外面改过的第一张卡\n");
  EXPECT_EQ(p.get_card(id_at(p, "卷一"))->body, "卷首语\n");

  // A forced full rescan reads every card; a root that is a link or a file gives none.
  EXPECT_EQ(scan_fs(root(), {})->leaf_scans.size(), 2u);
  fs::create_directory_symlink(root(), t.path() / "链");
  EXPECT_FALSE(scan_fs(t.path() / "链", {}));
  EXPECT_FALSE(scan_fs(root() / "尾声.md", {}));
}

TEST_F(ProjectHandle, FolderBodyCacheFollowsSnapshotsAndLocalReloads) {
  make_project();
  write_file(root() / "卷一" / "_.md", "旧卷首\n");
  Project p = open();
  std::string folder = id_at(p, "卷一");
  std::vector<walk::FsNode> nodes = p.disk_nodes();

  ASSERT_TRUE(p.reload_from(nodes, {}, {}, {{"卷一", {FolderBody::Kind::text, "快照里的\n"}}}, false, nullptr));
  EXPECT_EQ(p.get_card(folder)->body, "快照里的\n");
  // Unreadable in the next scan: the cached text stays.
  ASSERT_TRUE(p.reload_from(nodes, {}, {}, {{"卷一", {FolderBody::Kind::unreadable, ""}}}, false, nullptr));
  EXPECT_EQ(p.get_card(folder)->body, "快照里的\n");
  // Gone in the next scan: empty text.
  ASSERT_TRUE(p.reload_from(nodes, {}, {}, {{"卷一", {FolderBody::Kind::none, ""}}}, false, nullptr));
  EXPECT_EQ(p.get_card(folder)->body, "");
  // A local reload empties the cache: the disk is read again.
  ASSERT_TRUE(p.reload_local({"尾声.md"}));
  EXPECT_EQ(p.get_card(folder)->body, "旧卷首\n");
}

TEST_F(ProjectHandle, CloudPlaceholdersAreNeverOpened) {
  make_project();
  Project p = open();
  std::string before = read_file(tree_path());
  struct Reset {
    ~Reset() { platform::fs_hooks().is_dataless = nullptr; }
  } reset;
  platform::fs_hooks().is_dataless = [](const char* path) {
    std::string_view s(path);
    return s.ends_with("tree.yaml") || s.ends_with("尾声.md");
  };
  // The card that is a placeholder lists with empty text.
  std::string tail;
  for (const auto& [id, r] : p.built().resolved)
    if (r.rel == "尾声.md") tail = id;
  EXPECT_EQ(p.get_card(tail)->body, "");

  write_file(root() / "新.md", "新\n");
  Status reported = p.reload_local({"新.md"});
  ASSERT_FALSE(reported);
  EXPECT_EQ(reported.error().to_string(),
            "项目结构文件还在云端没有下载下来（占位文件）——磁盘上的改动已经生效，只是结构没记上。等它下完再打开这个项目。");
  EXPECT_EQ(reported.error().kind(), ErrorKind::placeholder);
  EXPECT_EQ(p.persist_tree().error().to_string(), "项目结构文件还在云端没有下载下来（占位文件）——等它下完再改结构。");

  Project placeholder = open();
  ASSERT_TRUE(placeholder.tree_unusable());
  EXPECT_EQ(placeholder.tree_unusable()->message(), "文件还在云端没有下载下来（占位文件）");
  EXPECT_TRUE(placeholder.read_only());
  EXPECT_EQ(read_file(tree_path()), before);
}

TEST_F(ProjectHandle, ProgressReportsTotalThenEachCard) {
  make_project();
  std::vector<std::pair<std::string, std::size_t>> seen;
  Result<Project> p = Project::open_impl_with(root(), false, [&](std::string_view rel, std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 3u);
    seen.emplace_back(rel, done);
  });
  ASSERT_TRUE(p);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::pair(std::string(), std::size_t{0}));
  EXPECT_EQ(seen[3].second, 3u);
}

}  // namespace
