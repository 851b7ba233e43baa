// Tree reconciliation on small project folders: ids for new, unchanged, moved, duplicated and
// vanished cards, the records it settles, child order, the count budget and file reads.

#include "project/reconcile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "common/ident.h"
#include "project/body.h"
#include "common/tests/support.h"
#include "platform/fs.h"

namespace {

using namespace tessomar_project;
using tree::Built;
using tsm_test::write_file;
namespace fs = std::filesystem;

class Reconcile : public ::testing::Test {
 protected:
  // Reconciles a fresh walk of the fixture with `stored`, counting reads and progress calls.
  Built build(const TreeFile& stored, bool reading_allowed = true,
              const tree::LeafScans& scans = {}) {
    reads.clear();
    progress.clear();
    tree::BuildEnv env;
    if (clock) env.now = clock;
    env.on_read = [this](const std::string& p) {
      reads.push_back(fs::path(p).lexically_relative(t.path()).string());
    };
    return tree::build_with(
        t.path(), walk::walk(t.path()), stored, scans, reading_allowed,
        [this](std::string_view rel) { progress.emplace_back(rel); }, env);
  }

  // The id recorded for a path among nodes that are not lost.
  static std::string id_of(const Built& b, std::string_view path) {
    for (const auto& [id, m] : b.tree.nodes)
      if (m.path == path && !m.lost) return id;
    return {};
  }

  static void set_mtime(const fs::path& p, std::int64_t sec) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {sec, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

  void TearDown() override { platform::fs_hooks().is_dataless = nullptr; }

  tsm_test::TempDir t;
  std::vector<std::string> reads;
  std::vector<std::string> progress;
  tessomar_common::MonoNow clock;
};

bool is_uuid_v4(std::string_view id) {
  if (id.size() != 36 || id[14] != '4') return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (id[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

TEST_F(Reconcile, FreshRecordThenUnchangedFolder) {
  write_file(t / "b.md", "乙 二\n");
  write_file(t / "a.txt", "甲");
  write_file(t / "第一章/开头.md", "开头的话");
  write_file(t / "第一章/_.md", "folder body");
  fs::create_directories(t / "Z");
  fs::create_directories(t / "A");

  Built first = build(TreeFile{});
  EXPECT_TRUE(first.changed);
  EXPECT_EQ(first.tree.nodes.size(), 6u);
  for (const auto& [id, m] : first.tree.nodes) EXPECT_TRUE(is_uuid_v4(id)) << id;
  std::vector<std::string> want_root = {id_of(first, "A"), id_of(first, "Z"),
                                        id_of(first, "第一章"), id_of(first, "a.txt"),
                                        id_of(first, "b.md")};
  EXPECT_EQ(first.tree.order.at(kRootId), want_root);
  EXPECT_EQ(first.tree.order.at(id_of(first, "第一章")),
            std::vector<std::string>{id_of(first, "第一章/开头.md")});
  EXPECT_EQ(first.tree.order.size(), 2u);  // empty folders get no list

  const NodeMeta& b = first.tree.nodes.at(id_of(first, "b.md"));
  EXPECT_EQ(b.kind, NodeKind::file);
  EXPECT_EQ(b.sha256, tessomar_common::sha256_hex("乙 二\n"));
  EXPECT_EQ(b.bytes, std::string("乙 二\n").size());
  EXPECT_TRUE(b.mtime);
  EXPECT_EQ(b.chars, CharCount::of(2));
  const NodeMeta& folder = first.tree.nodes.at(id_of(first, "第一章"));
  EXPECT_EQ(folder.kind, NodeKind::folder);
  EXPECT_FALSE(folder.sha256 || folder.bytes || folder.mtime || folder.chars);

  const tree::ResolvedNode& r = first.resolved.at(id_of(first, "第一章/开头.md"));
  EXPECT_EQ(r.parent_id, id_of(first, "第一章"));
  EXPECT_EQ(r.abs(t.path().native()), (t / "第一章/开头.md").string());
  EXPECT_EQ(first.resolved.at(id_of(first, "第一章")).body_file, (t / "第一章/_.md").string());
  EXPECT_EQ(first.resolved.at(id_of(first, "b.md")).parent_id, kRootId);
  EXPECT_EQ(first.resolved.size(), 6u);
  EXPECT_EQ(reads.size(), 3u);
  EXPECT_EQ(std::set<std::string>(progress.begin(), progress.end()),
            (std::set<std::string>{"b.md", "a.txt", "第一章/开头.md"}));

  Built again = build(first.tree);
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(again.tree, first.tree);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(progress.size(), 3u);
}

// New cards are read first (their content may match a vanished record), changed known cards only
// once the ids are settled: each card's record must get its own read, whichever round read it.
TEST_F(Reconcile, CardsReadInEitherRoundReachTheirOwnRecords) {
  for (int c = 0; c < 6; ++c) write_file(t / ("旧" + std::to_string(c) + ".md"), "旧的" + std::to_string(c));
  TreeFile stored = build(TreeFile{}).tree;
  for (int c : {1, 4}) write_file(t / ("旧" + std::to_string(c) + ".md"), "改过的，长一些" + std::to_string(c));
  for (int c = 0; c < 3; ++c) write_file(t / ("新" + std::to_string(c) + ".md"), "新" + std::string(c + 1, 'x'));

  Built b = build(stored);
  EXPECT_EQ(reads.size(), 5u);
  for (int c = 0; c < 6; ++c) {
    const std::string text = c == 1 || c == 4 ? "改过的，长一些" + std::to_string(c) : "旧的" + std::to_string(c);
    const NodeMeta& m = b.tree.nodes.at(id_of(b, "旧" + std::to_string(c) + ".md"));
    EXPECT_EQ(m.sha256, tessomar_common::sha256_hex(text)) << c;
    EXPECT_EQ(m.bytes, text.size()) << c;
  }
  for (int c = 0; c < 3; ++c) {
    const NodeMeta& m = b.tree.nodes.at(id_of(b, "新" + std::to_string(c) + ".md"));
    EXPECT_EQ(m.sha256, tessomar_common::sha256_hex("新" + std::string(c + 1, 'x'))) << c;
    EXPECT_EQ(m.chars, CharCount::of(static_cast<std::uint64_t>(c) + 2)) << c;
  }
}

TEST_F(Reconcile, MovedCardKeepsIdTitleAndStatusAndGoesLast) {
  write_file(t / "a.md", "moving card");
  write_file(t / "ch/x.md", "x");
  write_file(t / "ch/y.md", "y");
  write_file(t / "old/inner.md", "inner card");
  Built first = build(TreeFile{});
  TreeFile stored = first.tree;
  std::string a = id_of(first, "a.md");
  std::string old_folder = id_of(first, "old");
  std::string inner = id_of(first, "old/inner.md");
  stored.nodes.at(a).title = "标题";
  stored.nodes.at(a).status = "草稿";
  stored.nodes.at(a).tags = {"甲"};
  stored.work_root = old_folder;

  fs::rename(t / "a.md", t / "ch/a.md");
  fs::rename(t / "old", t / "new");
  Built b = build(stored);
  EXPECT_TRUE(b.changed);
  const NodeMeta& moved = b.tree.nodes.at(a);
  EXPECT_EQ(moved.path, "ch/a.md");
  EXPECT_EQ(moved.title, "标题");
  EXPECT_EQ(moved.status, "草稿");
  EXPECT_EQ(moved.tags, std::vector<std::string>{"甲"});
  EXPECT_FALSE(moved.lost);
  std::string ch = id_of(b, "ch");
  EXPECT_EQ(b.tree.order.at(ch),
            (std::vector<std::string>{id_of(b, "ch/x.md"), id_of(b, "ch/y.md"), a}));
  const auto& root_list = b.tree.order.at(kRootId);
  EXPECT_EQ(std::count(root_list.begin(), root_list.end(), a), 0);

  // A renamed folder is new; the old one stays, lost, with its path; its card keeps its id.
  EXPECT_NE(id_of(b, "new"), old_folder);
  EXPECT_TRUE(b.tree.nodes.at(old_folder).lost);
  EXPECT_EQ(b.tree.nodes.at(old_folder).path, "old");
  EXPECT_EQ(id_of(b, "new/inner.md"), inner);
  EXPECT_EQ(b.resolved.at(inner).parent_id, id_of(b, "new"));
  EXPECT_EQ(b.tree.work_root, old_folder);  // even when it names a lost folder
  EXPECT_EQ(std::set<std::string>(reads.begin(), reads.end()),
            (std::set<std::string>{"ch/a.md", "new/inner.md"}));

  // The same reconciliation made in place (moved, new and lost records, a list replaced, one
  // added, one gone) is taken back exactly by its rollback.
  TreeFile in_place = stored;
  tree::Rollback rollback;
  tree::Resolved r = tree::reconcile_into(t.path(), walk::walk(t.path()), in_place, &rollback, {}, true, nullptr);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(in_place.nodes.size(), b.tree.nodes.size());
  EXPECT_EQ(in_place.nodes.at(a), moved);
  rollback.restore(in_place);
  EXPECT_EQ(in_place, stored);
}

TEST_F(Reconcile, DuplicateContentMatchesNothing) {
  write_file(t / "one.md", "same text");
  write_file(t / "p.md", "twin");
  write_file(t / "q.md", "twin");
  Built first = build(TreeFile{});
  std::string one = id_of(first, "one.md");
  std::string p = id_of(first, "p.md");
  std::string q = id_of(first, "q.md");

  // Two new copies of one vanished card; one new copy of two vanished cards.
  fs::remove(t / "one.md");
  write_file(t / "copy1.md", "same text");
  write_file(t / "copy2.md", "same text");
  fs::remove(t / "p.md");
  fs::rename(t / "q.md", t / "r.md");
  Built b = build(first.tree);
  for (const char* fresh : {"copy1.md", "copy2.md", "r.md"}) {
    std::string id = id_of(b, fresh);
    EXPECT_TRUE(id != one && id != p && id != q) << fresh;
  }
  for (const std::string& id : {one, p, q}) EXPECT_TRUE(b.tree.nodes.at(id).lost);
  EXPECT_EQ(b.tree.nodes.size(), 6u);
}

TEST_F(Reconcile, LostRecordsStayAndNeverReclaimAPath) {
  write_file(t / "keep.md", "kept");
  write_file(t / "gone.md", "gone text");
  Built first = build(TreeFile{});
  std::string gone = id_of(first, "gone.md");
  fs::remove(t / "gone.md");
  Built b = build(first.tree);
  EXPECT_TRUE(b.tree.nodes.at(gone).lost);
  EXPECT_TRUE(b.changed);
  Built still = build(b.tree);
  EXPECT_TRUE(still.tree.nodes.at(gone).lost);
  EXPECT_FALSE(still.changed);

  // A different file at the lost path gets a fresh id.
  write_file(t / "gone.md", "another text");
  Built c = build(b.tree);
  EXPECT_NE(id_of(c, "gone.md"), gone);
  EXPECT_TRUE(c.tree.nodes.at(gone).lost);
  // The same content at a new path while nothing occupies the old one: it is found again.
  fs::remove(t / "gone.md");
  write_file(t / "back.md", "gone text");
  EXPECT_EQ(id_of(build(b.tree), "back.md"), gone);
}

TEST_F(Reconcile, SharedPathsAndKindChanges) {
  write_file(t / "x.md", "x");
  fs::create_directories(t / "was_card.md");
  TreeFile stored;
  NodeMeta shared{.path = "x.md", .kind = NodeKind::file};
  stored.nodes["b-id"] = shared;
  stored.nodes["a-id"] = shared;
  stored.nodes["c-id"] = NodeMeta{.path = "was_card.md",
                                  .kind = NodeKind::file,
                                  .sha256 = std::string(64, 'a'),
                                  .bytes = 3,
                                  .mtime = 7,
                                  .chars = CharCount::of(1)};
  Built b = build(stored);
  EXPECT_EQ(id_of(b, "x.md"), "a-id");
  EXPECT_TRUE(b.tree.nodes.at("b-id").lost);
  const NodeMeta& folder = b.tree.nodes.at("c-id");
  EXPECT_EQ(folder.kind, NodeKind::folder);
  EXPECT_FALSE(folder.sha256 || folder.bytes || folder.mtime || folder.chars);
}

TEST_F(Reconcile, StoredOrderIsFilteredThenNewChildrenAppended) {
  for (const char* name : {"a.md", "b.md", "c.md"}) write_file(t / name, name);
  Built first = build(TreeFile{});
  std::string a = id_of(first, "a.md"), b = id_of(first, "b.md"), c = id_of(first, "c.md");
  TreeFile stored = first.tree;
  stored.order[kRootId] = {c, "vanished", a, c, b};
  stored.order["no-such-folder"] = {a};
  fs::create_directories(t / "new");
  write_file(t / "d.md", "d");
  Built r = build(stored);
  EXPECT_EQ(r.tree.order.at(kRootId),
            (std::vector<std::string>{c, a, b, id_of(r, "new"), id_of(r, "d.md")}));
  EXPECT_FALSE(r.tree.order.contains("no-such-folder"));
}

TEST_F(Reconcile, WithoutReadingSizeAndTimeIdentifyAMovedCard) {
  write_file(t / "big.md", "some longer text");
  write_file(t / "empty.md", "");
  write_file(t / "edit.md", "before");
  set_mtime(t / "big.md", 1'600'000'000);
  Built first = build(TreeFile{});
  std::string big = id_of(first, "big.md");
  std::string empty = id_of(first, "empty.md");
  NodeMeta edit_before = first.tree.nodes.at(id_of(first, "edit.md"));

  fs::rename(t / "big.md", t / "moved.md");
  fs::rename(t / "empty.md", t / "empty2.md");
  write_file(t / "edit.md", "after, and longer");
  Built b = build(first.tree, /*reading_allowed=*/false);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(id_of(b, "moved.md"), big);
  EXPECT_FALSE(b.tree.nodes.at(big).sha256);
  EXPECT_FALSE(b.tree.nodes.at(big).chars);
  EXPECT_EQ(b.tree.nodes.at(big).bytes, 16u);
  EXPECT_NE(id_of(b, "empty2.md"), empty);  // an empty file is never matched by size and time
  EXPECT_TRUE(b.tree.nodes.at(empty).lost);
  // A changed card with nothing to scan keeps its recorded values.
  NodeMeta edit_after = b.tree.nodes.at(id_of(b, "edit.md"));
  EXPECT_EQ(edit_after, edit_before);

  // A supplied scan is used without reading; the time comes from the walk.
  format::LeafScan scan{CharCount::of(9), std::string(64, 'b'), "", 17};
  Built s = build(first.tree, false, {{"edit.md", scan}});
  EXPECT_TRUE(reads.empty());
  const NodeMeta& edited = s.tree.nodes.at(id_of(s, "edit.md"));
  EXPECT_EQ(edited.sha256, std::string(64, 'b'));
  EXPECT_EQ(edited.chars, CharCount::of(9));
  EXPECT_EQ(edited.bytes, 17u);
  EXPECT_NE(edited.mtime, edit_before.mtime);
}

TEST_F(Reconcile, MovedCloudPlaceholderIsNeverRead) {
  write_file(t / "cloud.md", "text in the cloud");
  set_mtime(t / "cloud.md", 1'500'000'000);
  Built first = build(TreeFile{});
  std::string cloud = id_of(first, "cloud.md");
  fs::rename(t / "cloud.md", t / "moved.md");
  platform::fs_hooks().is_dataless = [](const char* p) {
    return std::string_view(p).ends_with("moved.md");
  };
  Built b = build(first.tree);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(id_of(b, "moved.md"), cloud);
  EXPECT_FALSE(b.tree.nodes.at(cloud).sha256);
  EXPECT_FALSE(b.tree.nodes.at(cloud).chars);
}

TEST_F(Reconcile, MissingCountsAreFilledUntilTheBudgetRunsOut) {
  for (int i = 0; i < 5; ++i) write_file(t / ("c" + std::to_string(i) + ".md"), "text");
  Built first = build(TreeFile{});
  TreeFile stored = first.tree;
  for (auto& [id, m] : stored.nodes) m.chars.reset();

  // A clock that moves one second each time it is read: the start, then one read per file.
  auto ticks = std::make_shared<int>(0);
  clock = [ticks] {
    return std::chrono::steady_clock::time_point(std::chrono::seconds((*ticks)++));
  };
  Built b = build(stored);
  EXPECT_EQ(reads.size(), 2u);
  int counted = 0;
  for (const auto& [id, m] : b.tree.nodes) counted += m.chars ? 1 : 0;
  EXPECT_EQ(counted, 2);

  *ticks = 0;
  EXPECT_EQ(build(stored, /*reading_allowed=*/false).tree, stored);
  EXPECT_TRUE(reads.empty());
}

// New cards and folders join a stored record in place; the rollback takes every new record and
// changed list back out, leaving the record as it was.
TEST_F(Reconcile, RollbackRemovesTheNewRecords) {
  write_file(t / "a.md", "甲");
  TreeFile stored = build(TreeFile{}).tree;
  for (int i = 0; i < 40; ++i) write_file(t / ("新" + std::to_string(i / 8)) / (std::to_string(i) + ".md"), "乙");
  TreeFile tree = stored;
  tree::Rollback rollback;
  tree::Resolved r = tree::reconcile_into(t.path(), walk::walk(t.path()), tree, &rollback, {}, true, nullptr);
  ASSERT_EQ(tree.nodes.size(), stored.nodes.size() + 45);
  std::set<std::string> ids;
  for (const auto& [id, node] : r.resolved) {
    EXPECT_TRUE(id == id_of(Built{{}, stored}, "a.md") || is_uuid_v4(id)) << id;
    ids.emplace(id);
  }
  EXPECT_EQ(ids.size(), r.nodes.size());
  rollback.restore(tree);
  EXPECT_EQ(tree, stored);
}

// A card replaced by what cannot be read as one (a pipe, a link out of the project) after it was
// recorded counts as unreadable from the next reading on, never by the figure of the file it
// replaced; the cards beside it keep theirs.
TEST_F(Reconcile, ACardReplacedByWhatCannotBeReadCountsAsUnreadable) {
  tsm_test::TempDir other;
  write_file(other / "外.md", "项目之外的字");
  for (const char* name : {"管.md", "链.md", "留.md"}) write_file(t / name, "原来的字");
  const TreeFile stored = build(TreeFile{}).tree;
  fs::remove(t / "管.md");
  ASSERT_EQ(::mkfifo((t / "管.md").c_str(), 0600), 0);
  fs::remove(t / "链.md");
  fs::create_symlink(other / "外.md", t / "链.md");
  const Built b = build(stored);
  EXPECT_EQ(b.tree.nodes.at(id_of(b, "管.md")).chars, CharCount::unreadable());
  EXPECT_EQ(b.tree.nodes.at(id_of(b, "链.md")).chars, CharCount::unreadable());
  EXPECT_EQ(b.tree.nodes.at(id_of(b, "留.md")).chars, CharCount::of(4));
  EXPECT_EQ(id_of(b, "管.md"), id_of(Built{{}, stored}, "管.md"));
}

// A new project's cards make their records as they are read; a card that is not read (a cloud
// placeholder) or cannot be (a link out of the project) still gets its record, with its path and
// kind only, among them, whether the walk stated the cards or left that to the reads.
TEST_F(Reconcile, NewProjectRecordsEveryCardReadOrNot) {
  tsm_test::TempDir other;
  write_file(other / "外.md", "项目之外");
  for (int c = 0; c < 30; ++c) write_file(t / "卷" / ("卡" + std::to_string(c) + ".md"), "第" + std::to_string(c) + "张");
  fs::create_symlink(other / "外.md", t / "卷/链.md");
  write_file(t / "卷/云.md", "在云端");
  platform::fs_hooks().is_dataless = [](const char* p) { return std::string_view(p).ends_with("云.md"); };
  for (bool stating : {true, false}) {
    Built b = tree::build_with(t.path(), walk::walk(t.path(), [stating] { return stating; }), TreeFile{}, {}, true,
                               nullptr);
    ASSERT_EQ(b.tree.nodes.size(), 33u) << stating;
    for (const char* path : {"卷/链.md", "卷/云.md"}) {
      const NodeMeta& m = b.tree.nodes.at(id_of(b, path));
      EXPECT_EQ(m.kind, NodeKind::file) << path;
      EXPECT_FALSE(m.sha256 || m.chars || m.bytes || m.mtime) << path;
    }
    EXPECT_EQ(b.tree.nodes.at(id_of(b, "卷")).kind, NodeKind::folder);
    const NodeMeta& card = b.tree.nodes.at(id_of(b, "卷/卡7.md"));
    EXPECT_EQ(card.sha256, tessomar_common::sha256_hex("第7张")) << stating;
    EXPECT_EQ(card.bytes, std::string("第7张").size()) << stating;
    EXPECT_EQ(card.chars, CharCount::of(3)) << stating;
    EXPECT_TRUE(card.mtime) << stating;
    EXPECT_EQ(b.tree.order.at(id_of(b, "卷")).size(), 32u) << stating;
  }
}

TEST_F(Reconcile, AnOrphanIsListedUnderTheRoot) {
  std::vector<walk::FsNode> nodes = {
      {"lonely/x.md", false, false, 1, 1, {}}};
  Built b = tree::build_with(t.path(), nodes, TreeFile{}, {}, false, nullptr);
  ASSERT_EQ(b.resolved.size(), 1u);
  EXPECT_EQ(b.resolved.begin()->second.parent_id, kRootId);
  EXPECT_EQ(b.tree.order.at(kRootId), std::vector<std::string>{std::string(b.resolved.begin()->first)});
}

}  // namespace

// A walk large enough that the resolved nodes are built beside the records on a second thread.
TEST_F(Reconcile, LargeWalkResolvesEveryNodeUnderItsParentsId) {
  for (int a = 0; a < 50; ++a)
    for (int b = 0; b < 90; ++b) fs::create_directories(t / std::to_string(a) / std::to_string(b));
  write_file(t / "7/8/卡.md", "文字");
  for (const TreeFile& stored : {TreeFile{}, build(TreeFile{}).tree}) {
    Built built = build(stored);
    ASSERT_EQ(built.resolved.size(), built.nodes.size());
    std::map<std::string, std::string> id_at{{"", kRootId}};
    for (const auto& [id, meta] : built.tree.nodes) id_at[meta.path] = id;
    for (const auto& [id, node] : built.resolved) {
      EXPECT_EQ(id_at.at(node.rel), id);
      std::size_t slash = node.rel.rfind('/');
      EXPECT_EQ(node.parent_id, id_at.at(slash == std::string::npos ? "" : node.rel.substr(0, slash))) << node.rel;
    }
    EXPECT_EQ(built.changed, stored.nodes.empty());
  }
}

// The resolved nodes are made from the walk when read: a lookup gives every node by its id, misses
// every other text, and keeps giving the same nodes once the result holding them has moved.
TEST_F(Reconcile, ResolvedNodesAreFoundByIdAndSurviveTheirHolderMoving) {
  for (int a = 0; a < 40; ++a) write_file(t / ("卷" + std::to_string(a % 4)) / (std::to_string(a) + ".md"), "字");
  Built built = build(TreeFile{});
  const std::string some_id = built.tree.nodes.begin()->first;
  for (const std::string& missing : {std::string(), std::string("nope"), std::string(kRootId), some_id + "x",
                                     some_id.substr(0, some_id.size() - 1)}) {
    EXPECT_FALSE(built.resolved.contains(missing)) << missing;
    EXPECT_THROW((void)built.resolved.at(missing), std::out_of_range) << missing;
  }
  tree::Resolved moved = std::move(static_cast<tree::Resolved&>(built));
  ASSERT_EQ(moved.resolved.size(), 44u);
  for (const auto& [id, meta] : built.tree.nodes) {
    auto found = moved.resolved.find(id);
    ASSERT_NE(found, moved.resolved.end()) << id;
    EXPECT_EQ(found->first, id);
    EXPECT_EQ(found->second.rel, meta.path);
    std::size_t slash = meta.path.rfind('/');
    EXPECT_EQ(found->second.parent_id,
              slash == std::string::npos ? std::string(kRootId) : id_of(built, meta.path.substr(0, slash)));
  }
}

// A walk large enough to read cards and order folders on several threads settles each record and
// orders each folder as one thread does: a stored order kept, new children after it.
TEST_F(Reconcile, LargeWalkSettlesAndOrdersAsOneThreadDoes) {
  for (int a = 0; a < 3; ++a) {
    fs::create_directories(t / ("卷" + std::to_string(a)) / "子");
    for (int c = 0; c < 1500; ++c)
      write_file(t / ("卷" + std::to_string(a)) / ("卡" + std::to_string(c) + (c % 3 ? ".md" : ".txt")),
                 std::string(static_cast<std::size_t>(c % 7), 'x') + "文");
  }
  TreeFile stored = build(TreeFile{}).tree;
  for (const auto& [id, m] : stored.nodes) {
    if (m.path != "卷1") continue;
    std::vector<std::string>& kept = stored.order.at(id);
    std::reverse(kept.begin(), kept.end());
    kept.resize(700);
  }
  for (int c = 0; c < 40; ++c) write_file(t / "卷1" / ("新" + std::to_string(c) + ".md"), "新");

  // Each record by its path, and each child list as paths.
  auto by_path = [](const Built& b) {
    std::map<std::string, std::string> path_of{{kRootId, "(root)"}};
    for (const auto& [id, m] : b.tree.nodes) path_of[id] = m.path;
    std::map<std::string, std::string> out;
    for (const auto& [id, m] : b.tree.nodes)
      out[m.path] = std::string(m.kind.word()) + " " + (m.sha256 ? m.sha256->text() : "-") + " " +
                    std::to_string(m.bytes.value_or(0)) + " " + std::to_string(m.chars ? m.chars->count() : 0) +
                    " " + std::to_string(m.mtime.value_or(0)) + (m.lost ? " lost" : "");
    for (const auto& [parent, kids] : b.tree.order) {
      std::string& line = out["order of " + path_of.at(parent)];
      for (const std::string& id : kids) line += path_of.at(id) + "|";
    }
    return out;
  };
  auto on_one_thread = [&](const TreeFile& from) {
    std::map<std::string, std::string> out;
    std::thread([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(sched_getcpu(), &one);
      ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
      out = by_path(build(from));
    }).join();
    return out;
  };
  // A new project's too: its lists are ordered and its records made while its cards are read.
  EXPECT_EQ(by_path(build(TreeFile{})), on_one_thread(TreeFile{}));
  std::map<std::string, std::string> one_thread = on_one_thread(stored);
  std::map<std::string, std::string> threaded = by_path(build(stored));
  EXPECT_EQ(threaded, one_thread);
  EXPECT_EQ(threaded.size(), 4500 + 6 + 40 + 4u);  // records, and the lists of the root and each 卷
  EXPECT_TRUE(threaded.at("卷0/卡3.txt").starts_with("file " + tessomar_common::sha256_hex("xxx文") + " 6 4 "));
  EXPECT_TRUE(threaded.at("order of 卷1").starts_with("卷1/卡999.txt|卷1/卡998.md|")) << threaded.at("order of 卷1").substr(0, 80);
  EXPECT_TRUE(threaded.at("order of 卷1").ends_with("卷1/新9.md|"));
}

// Cards are read by name from their folder, opened once for a run of cards, and stated from the
// file the read opened when the walk left that to the reads: every record must come out as a read
// of the card's whole path and a stat of it give it, in the root and in long folders cut into
// several runs.
TEST_F(Reconcile, CardsReadInTheirFoldersMatchReadsOfTheirWholePaths) {
  write_file(t / "序.md", "序言\n");
  for (int c = 0; c < 1100; ++c) write_file(t / "卷" / ("卡" + std::to_string(c) + ".md"), "第" + std::to_string(c) + "张");
  write_file(t / "卷/深/底.txt", "底下");
  Built built = tree::build_with(t.path(), walk::walk(t.path(), [] { return false; }), TreeFile{}, {}, true, nullptr);
  std::size_t cards = 0;
  for (const auto& [id, node] : built.resolved) {
    if (node.is_dir) continue;
    ++cards;
    const std::string abs = node.abs(t.path().native());
    const NodeMeta& m = built.tree.nodes.at(std::string(id));
    std::optional<format::LeafScan> scan = format::scan_leaf(abs, t.path());
    ASSERT_TRUE(scan) << abs;
    EXPECT_EQ(m.sha256, scan->sha256) << abs;
    EXPECT_EQ(m.chars, scan->chars) << abs;
    EXPECT_EQ(m.bytes, scan->bytes) << abs;
    struct stat st{};
    ASSERT_EQ(::lstat(abs.c_str(), &st), 0) << abs;
    EXPECT_EQ(m.mtime, static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec) << abs;
  }
  EXPECT_EQ(cards, 1102u);
}
