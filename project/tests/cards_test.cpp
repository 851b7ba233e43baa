// Listing an open project: tree order, depth, titles, bodies through the caches, lookups, size
// figures, the newest-time map and path rewrites.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "common/tests/support.h"
#include "project/newest_time.h"
#include "project/project.h"
#include "project/snapshot.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using tsm_test::write_file;
namespace fs = std::filesystem;

class Cards : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Project::write_scaffold(t.path(), "书"));
    write_file(t / "b卷" / "一.md", "一\n");
    write_file(t / "b卷" / "二.TXT", "二二\n");
    write_file(t / "b卷" / "内" / "三.typ", "三\n");
    write_file(t / "a.md", "甲\n");
    write_file(t / "笔记.md" / "_.md", "夹首\n");  // a folder whose name ends in .md
  }

  Project open() {
    Result<Project> p = Project::open_impl(t.path(), false);
    EXPECT_TRUE(p);
    return std::move(p).value();
  }

  static std::string id_at(const Project& p, std::string_view rel) {
    for (const auto& [id, r] : p.built().resolved)
      if (r.rel == rel) return std::string(id);
    return {};
  }

  tsm_test::TempDir t;
};

TEST_F(Cards, ListIsPreOrderWithDepthTitlesAndFormats) {
  Project p = open();
  std::vector<model::Card> cards = p.list_cards();
  std::vector<std::tuple<std::string, std::string, unsigned, std::string, std::string>> got;
  for (const model::Card& c : cards) got.emplace_back(c.title, node_kind_word(c.kind), c.depth, c.format, c.body);
  using Row = std::tuple<std::string, std::string, unsigned, std::string, std::string>;
  // New records order folders first, then files, each by path bytes.
  std::vector<Row> want{
      {"b卷", "folder", 0, "", ""},  {"内", "folder", 1, "", ""},      {"三", "file", 2, "typ", "三\n"},
      {"一", "file", 1, "md", "一\n"}, {"二", "file", 1, "txt", "二二\n"}, {"笔记.md", "folder", 0, "", "夹首\n"},
      {"a", "file", 0, "md", "甲\n"},
  };
  EXPECT_EQ(got, want);
  EXPECT_FALSE(cards[0].parent);
  EXPECT_EQ(cards[1].parent, cards[0].id);
  EXPECT_EQ(cards[2].parent, cards[1].id);

  std::optional<model::Card> one = p.get_card(cards[3].id);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->parent, cards[0].id);
  EXPECT_EQ(one->depth, 0u);
  std::optional<model::Card> top = p.get_card(cards[0].id);
  EXPECT_FALSE(top->parent);
  EXPECT_EQ(top->newest_mtime, cards[0].newest_mtime);
  EXPECT_FALSE(p.get_card("nope"));
}

TEST_F(Cards, RecordedTitleAndStatusWin) {
  EXPECT_EQ(tree::display_title(nullptr, "a/b/第一章.Md", false), "第一章");
  EXPECT_EQ(tree::display_title(nullptr, "笔记.md", true), "笔记.md");
  NodeMeta named;
  named.title = "起名";
  EXPECT_EQ(tree::display_title(&named, "x.md", false), "起名");

  Project p = open();
  TreeFile edited = p.tree();
  edited.nodes.at(id_at(p, "a.md")).title = "序";
  edited.nodes.at(id_at(p, "a.md")).status = "定稿";
  ASSERT_TRUE(p.write_tree_yaml(edited));
  Project again = open();
  std::optional<model::Card> a = again.get_card(id_at(again, "a.md"));
  EXPECT_EQ(a->title, "序");
  EXPECT_EQ(a->status, "定稿");
  EXPECT_EQ(again.list_cards().size(), 7u);
}

TEST_F(Cards, BodiesAreReadOnlyWhenTheRecordedHashChanged) {
  Project p = open();
  std::string card = id_at(p, "a.md");
  EXPECT_EQ(p.get_card(card)->body, "甲\n");
  // Changed behind the handle's back: the cached body stands until a rescan records a new sha256.
  write_file(t / "a.md", "乙乙\n");
  EXPECT_EQ(p.get_card(card)->body, "甲\n");
  ASSERT_TRUE(p.reload_local({"a.md"}));
  EXPECT_EQ(p.get_card(card)->body, "乙乙\n");

  // strict_body always goes to the disk.
  write_file(t / "a.md", "丙\n");
  EXPECT_EQ(*p.strict_body(card), "丙\n");
  fs::remove(t / "a.md");
  EXPECT_EQ(p.get_card(card)->body, "乙乙\n");
  EXPECT_EQ(p.strict_body(card).error().to_string(), "正文文件缺失（可能被外部删除/移动）");
  write_file(t / "a.md", std::string("\0\1", 2));
  EXPECT_EQ(p.strict_body(card).error().to_string(), "正文文件不可读（这看起来是二进制文件，不是文稿）");
  EXPECT_EQ(p.strict_body("nope").error().kind(), ErrorKind::not_found);
  EXPECT_EQ(*p.strict_body(id_at(p, "b卷")), "");
}

TEST_F(Cards, AListingWithoutBodiesAndTextsHandedToAnotherHandle) {
  Project reader = open();
  std::vector<model::Card> bare = reader.list_cards(Project::Bodies::skip);
  std::vector<model::Card> full = reader.list_cards();
  for (model::Card& c : full) c.body.clear();
  EXPECT_EQ(bare, full);

  Project shown = open();
  const std::string a = id_at(shown, "a.md"), one = id_at(shown, "b卷/一.md");
  EXPECT_EQ(shown.get_card(one)->body, "一\n");
  // Changed behind both handles' backs; the reader alone records a new text of 一.
  write_file(t / "a.md", "乙乙\n");
  write_file(t / "b卷" / "一.md", "新\n");
  ASSERT_TRUE(reader.reload_local({"b卷/一.md"}));

  shown.adopt_body_cache(reader.take_body_cache());
  // The adopted text of the recorded sha256 stands in for the disk; the shown handle keeps its own.
  EXPECT_EQ(shown.get_card(a)->body, "甲\n");
  EXPECT_EQ(shown.get_card(one)->body, "一\n");
  // The reader gave its texts away: it reads the disk again.
  EXPECT_EQ(reader.get_card(a)->body, "乙乙\n");
}

// A handle keeps one stored copy of each text: every listing and lookup hands out that copy, not
// one of its own, until the card's recorded text changes.
TEST_F(Cards, ListingsShareTheCachedTextsUntilACardChanges) {
  Project p = open();
  const std::string a = id_at(p, "a.md");
  auto body_of = [&a](const std::vector<model::Card>& cards) -> const tessomar_common::SharedText& {
    return std::find_if(cards.begin(), cards.end(), [&a](const model::Card& c) { return c.id == a; })->body;
  };
  const std::vector<model::Card> first = p.list_cards();
  const std::vector<model::Card> second = p.list_cards();
  EXPECT_EQ(body_of(first).data(), body_of(second).data());
  EXPECT_EQ(p.get_card(a)->body.data(), body_of(first).data());

  write_file(t / "a.md", "乙乙\n");
  ASSERT_TRUE(p.reload_local({"a.md"}));
  const std::vector<model::Card> third = p.list_cards();
  EXPECT_EQ(body_of(third), "乙乙\n");
  // A card listed earlier keeps the text it was listed with.
  EXPECT_EQ(body_of(first), "甲\n");
}

// Large enough that a listing without texts is filled on several threads: card for card the same
// as the listing that reads the texts on one, every newest time the subtree's, and a recorded title
// and status on their card.
TEST_F(Cards, AListingSharedAmongThreadsMatchesTheOneThreadListing) {
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (int volume = 0; volume < 3; ++volume) {
    for (int n = 0; n < 800; ++n) {
      const fs::path card = t / ("卷" + std::to_string(volume)) / (n % 2 ? "内" : "") / ("第" + std::to_string(n) + "章.md");
      write_file(card, "文\n");
      fs::last_write_time(card, base + std::chrono::seconds((n * 7919 + volume * 31) % 5000));
    }
  }
  Project first = open();
  TreeFile edited = first.tree();
  const std::string named = id_at(first, "卷2/内/第799章.md");
  edited.nodes.at(named).title = "终章";
  edited.nodes.at(named).status = "定稿";
  ASSERT_TRUE(first.write_tree_yaml(edited));
  Project p = open();
  std::vector<model::Card> shared = p.list_cards(Project::Bodies::skip);
  std::vector<model::Card> alone = p.list_cards();
  ASSERT_GT(shared.size(), 2400u);
  const auto card = std::find_if(shared.begin(), shared.end(), [&](const model::Card& c) { return c.id == named; });
  ASSERT_NE(card, shared.end());
  EXPECT_EQ(card->title, "终章");
  EXPECT_EQ(card->status, "定稿");
  for (model::Card& c : alone) c.body.clear();
  EXPECT_EQ(shared, alone);
  NewestTimes memo;
  std::unordered_set<std::string> in_progress;
  for (const model::Card& c : shared)
    ASSERT_EQ(c.newest_mtime, newest_time_of_node(p.tree(), c.id, memo, in_progress)) << c.title;
}

TEST_F(Cards, StatsPathsAndRepath) {
  write_file(t / "b卷" / "坏.md", std::string("\0x", 2));
  Project p = open();
  MetaStats s = p.meta_stats();
  EXPECT_EQ(s, (MetaStats{.chars = 5, .cards = 5, .folders = 3, .uncounted = 0, .unreadable = 1}));

  std::string card = id_at(p, "b卷/内/三.typ");
  EXPECT_EQ(p.node_rel_path(card), "b卷/内/三.typ");
  EXPECT_EQ(p.node_abs_path(card), t.path() / "b卷" / "内" / "三.typ");
  EXPECT_FALSE(p.node_rel_path("nope"));

  p.repath("b卷", "c卷");
  std::vector<std::string> paths;
  for (const auto& [id, m] : p.tree().nodes) paths.push_back(m.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"a.md", "c卷", "c卷/一.md", "c卷/二.TXT", "c卷/内", "c卷/内/三.typ",
                                             "c卷/坏.md", "笔记.md"}));
  p.repath("a", "z");  // "a.md" only begins with the same letter
  EXPECT_TRUE(std::any_of(p.tree().nodes.begin(), p.tree().nodes.end(), [](auto& n) { return n.second.path == "a.md"; }));
}

// A chmod leaves a card's size and time as they were: the open that follows and the watch's
// rescan must still see that the reader is refused, and see it again once the bits allow.
TEST_F(Cards, ACardBarredAfterTheOpenCountsUnreadableUntilItReadsAgain) {
  tsm_test::OwnerReads owner_reads;
  Project p = open();
  const MetaStats counted{.chars = 5, .cards = 4, .folders = 3, .uncounted = 0, .unreadable = 0};
  const MetaStats barred{.chars = 4, .cards = 4, .folders = 3, .uncounted = 0, .unreadable = 1};
  ASSERT_EQ(p.meta_stats(), counted);
  const fs::path card = t / "a.md";
  const auto before = fs::last_write_time(card);

  fs::permissions(card, fs::perms::none);
  ASSERT_EQ(fs::last_write_time(card), before);
  std::optional<FsSnapshot> snapshot = scan_fs(t.path(), p.known_leaves());
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->leaf_scans.contains("a.md"));
  snapshot->generation = p.local_changes();
  ASSERT_TRUE(p.reconcile_with(std::move(*snapshot)));
  EXPECT_EQ(p.meta_stats(), barred) << "the watch's rescan";
  EXPECT_EQ(open().meta_stats(), barred) << "the next open";

  fs::permissions(card, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(open().meta_stats(), counted) << "readable again";
}

TEST_F(Cards, NewestTimesAreTheSubtreeMaximaOfTheRecord) {
  // The deepest card is the newest: both folders above it take its time, the folder whose only
  // file is its own text has none.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  int minute = 0;
  for (const char* rel : {"a.md", "b卷/一.md", "b卷/二.TXT", "笔记.md/_.md", "b卷/内/三.typ"})
    fs::last_write_time(t / rel, base + std::chrono::minutes(++minute));
  Project p = open();
  std::vector<model::Card> cards = p.list_cards(Project::Bodies::skip);
  ASSERT_EQ(cards.size(), 7u);
  NewestTimes memo;
  std::unordered_set<std::string> in_progress;
  for (const model::Card& c : cards)
    EXPECT_EQ(c.newest_mtime, newest_time_of_node(p.tree(), c.id, memo, in_progress)) << c.title;
  const std::optional<std::uint64_t> deepest = p.tree().nodes.at(cards[2].id).mtime;
  ASSERT_TRUE(deepest);
  EXPECT_EQ(cards[0].newest_mtime, deepest);
  EXPECT_EQ(cards[1].newest_mtime, deepest);
  EXPECT_GT(*deepest, *cards[3].newest_mtime);
  EXPECT_EQ(cards[5].newest_mtime, std::nullopt);
}

TEST(AbsPath, RefusesPiecesThatLeaveTheProject) {
  EXPECT_EQ(*abs("/p", "a/b.md"), fs::path("/p/a/b.md"));
  for (std::string_view bad : std::initializer_list<std::string_view>{"", "/etc", "a/../../x", "..", ".", "a//b", "a/", std::string_view("a\0b", 3)}) {
    Result<fs::path> r = abs("/p", bad);
    EXPECT_FALSE(r) << bad;
  }
}

TEST(NewestTime, SurvivesCyclesAndTakesTheSubtreeMaximum) {
  TreeFile t;
  auto node = [&](const std::string& id, std::optional<std::uint64_t> mtime) { t.nodes[id].mtime = mtime; };
  node("a", 5);
  node("b", 9);
  node("c", std::nullopt);
  node("d", 2);
  t.order[kRootId] = {"a", "d"};
  t.order["a"] = {"b"};
  t.order["b"] = {"c"};
  t.order["c"] = {"a"};  // a cycle a -> b -> c -> a
  NewestTimes all = newest_times_of_tree(t);
  EXPECT_EQ(all.at(kRootId), 9u);
  EXPECT_EQ(all.at("a"), 9u);
  EXPECT_EQ(all.at("c"), 9u);
  EXPECT_EQ(all.at("d"), 2u);

  NewestTimes memo;
  std::unordered_set<std::string> in_progress;
  EXPECT_EQ(newest_time_of_node(t, "b", memo, in_progress), 9u);
  EXPECT_TRUE(in_progress.empty());
  EXPECT_EQ(newest_time_of_node(t, "d", memo, in_progress), 2u);
  EXPECT_EQ(newest_time_of_node(t, "none", memo, in_progress), std::nullopt);
}

}  // namespace
