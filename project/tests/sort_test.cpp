// Sorting a folder: the natural name order, folders first, by time with untimed children last,
// and replacing an order.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "project/sort.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using tessomar_common::ErrorKind;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

TEST(NaturalOrder, NameTable) {
  // Each row is in ascending order; neighbours compare less, except where marked equal.
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering want;
  };
  const auto less = std::strong_ordering::less;
  const auto equal = std::strong_ordering::equal;
  // With equal numbers, fewer leading zeros come first: a7, a07, a007. Chinese numerals go by code
  // point and not by value, so 三 (U+4E09) precedes 二 (U+4E8C). For a_b and aB, the underscore is
  // 0x5F and the folded b is 0x62; an unfolded B, 0x42, would reverse them.
  const Case cases[] = {
      {"卡2", "卡10", less},
      {"a7", "a07", less},
      {"a07", "a007", less},
      {"a7b", "a07a", less},  // the digit run decides before the text after it
      {"File2", "file2", equal},
      {"第一章", "第三章", less},
      {"第三章", "第二章", less},
      {"１０", "２", less},  // full-width digits are plain characters
      {"_x", "Ax", less},    // "_" sorts before letters once capitals are folded
      {"a_b", "aB", less},
      {"ab", "abc", less},
      {"", "a", less},
      {"9", "a", less},
      {"x99y", "x100", less},
      {"Ä", "ä", less},  // only ASCII letters are folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sort::compare_names(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the operands must mirror the result: 0 <=> less is greater, and equal stays equal.
    // A comparison that broke this could not be handed to a sort.
    EXPECT_EQ(sort::compare_names(c.b, c.a), 0 <=> c.want) << c.b << " vs " << c.a;
  }
  // The view is taken by reference and shortened: the digits come back with their leading zero,
  // and rest is left at the first character that is no digit.
  std::string_view rest = "0123abc";
  EXPECT_EQ(sort::take_digits(rest), "0123");
  EXPECT_EQ(rest, "abc");
}

TEST(NaturalOrder, FoldersFirstAndUntimedLastInBothDirections) {
  // Each key holds whether the child is a folder and its time, if it has one. F is a folder
  // without a time, c0 a card without one.
  sort::LevelKeys times = sort::ByTime{{{"F", {true, std::nullopt}}, {"f1", {true, 1}}, {"c1", {false, 1}},
                                      {"c2", {false, 2}}, {"c0", {false, std::nullopt}}}};
  auto order = [&](bool desc) {
    // c0 starts first and F stands before f1, so both untimed entries have to move and cannot pass
    // by chance.
    std::vector<std::string> ids{"c0", "c1", "c2", "F", "f1"};
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const auto& a, const auto& b) { return sort::compare_keys(times, a, b, desc) < 0; });
    return ids;
  };
  EXPECT_EQ(order(false), (std::vector<std::string>{"f1", "F", "c1", "c2", "c0"}));
  // Descending reverses only the timed children within their group: c1, c2 becomes c2, c1, while
  // the folders stay in front and c0 stays last.
  EXPECT_EQ(order(true), (std::vector<std::string>{"f1", "F", "c2", "c1", "c0"}));

  // The folder has the later name, z against a, so only the folders-first rule can put it in
  // front, and it must do so in both directions.
  sort::LevelKeys names = sort::ByName{{{"d", {true, "z"}}, {"c", {false, "a"}}}};
  EXPECT_TRUE(sort::compare_keys(names, "d", "c", false) < 0);
  EXPECT_TRUE(sort::compare_keys(names, "d", "c", true) < 0);
}

class SortFolder : public tsm_test::TreeFixture {};

TEST_F(SortFolder, ByNameAndByTimeChangeOnlyTheOrder) {
  make_project({{"卡10.md", "10\n"}, {"卡2.md", "2\n"}, {"File2.md", "F\n"}, {"file2.txt", "f\n"}, {"乙/新.md", "新\n"},
                {"甲/旧.md", "旧\n"}, {"空/", ""}, {"单/只有一张.md", "1\n"}});
  // Sets access and modification time to a fixed base plus the given seconds, so the order by time
  // does not depend on how fast the files were written.
  auto stamp = [&](const char* rel, int seconds) {
    struct timespec times[2] = {{1'700'000'000 + seconds, 0}, {1'700'000'000 + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root() / rel).c_str(), times, 0), 0);
  };
  stamp("乙/新.md", 50);
  stamp("甲/旧.md", 10);
  stamp("卡10.md", 40);
  stamp("卡2.md", 30);
  stamp("File2.md", 20);
  stamp("file2.txt", 60);
  Project p = open();
  // Puts file2.txt ahead of File2.md. Their names compare equal, so this is the order a stable
  // sort has to keep.
  ASSERT_TRUE(p.set_order(std::nullopt, {id_at(p, "file2.txt"), id_at(p, "卡10.md"), id_at(p, "File2.md")}));

  // A sort that changes something returns the order from before it; one that changes nothing
  // returns an empty optional.
  std::vector<std::string> former = kids(p);
  auto sorted = p.sort_children(std::nullopt, false, false);
  ASSERT_TRUE(sorted) << sorted.error().to_string();
  ASSERT_TRUE(*sorted);
  EXPECT_EQ(**sorted, former);
  // Equal names (file2, File2) keep their relative order.
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"乙", "单", "甲", "空", "file2.txt", "File2.md", "卡2.md", "卡10.md"}));
  EXPECT_EQ(stored().order.at("_root"), kids(p));
  EXPECT_TRUE(fs::exists(root() / "卡10.md"));

  // The three calls that follow have nothing to change: the level is already sorted, has one
  // child, or has none. The file is compared at the end to show that they wrote nothing.
  std::string before = read_file(tree_path());
  auto again = p.sort_children(std::nullopt, false, false);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  auto single = p.sort_children(id_at(p, "单"), false, true);
  ASSERT_TRUE(single);
  EXPECT_FALSE(*single);
  auto empty = p.sort_children(id_at(p, "空"), true, true);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
  EXPECT_EQ(read_file(tree_path()), before);

  // By time, newest first. A folder goes by the cards in it: 乙 (50) comes before 甲 (10), though
  // only their files were stamped, and 空 has no card to take a time from. The cards follow as 60,
  // 40, 30, 20.
  ASSERT_TRUE(p.sort_children(std::nullopt, true, true));
  // 单 holds the card written last (now); the stamped ones are years older.
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"单", "乙", "甲", "空", "file2.txt", "卡10.md", "卡2.md", "File2.md"}))
      << "newest first; the empty folder has no time and goes last among folders";

  EXPECT_EQ(p.sort_children(id_at(p, "卡2.md"), false, false).error().to_string(),
            "这是一张卡，不是文件夹——没有可排的一层");
  EXPECT_EQ(p.sort_children(std::string("nope"), false, false).error().kind(), ErrorKind::not_found);
}

TEST_F(SortFolder, SetOrderRepairsTheWantedListAndGuardsTheRecord) {
  make_project({{"a.md", "a\n"}, {"b.md", "b\n"}, {"c.md", "c\n"}, {"卷/x.md", "x\n"}});
  Project p = open();
  std::string a = id_at(p, "a.md"), b = id_at(p, "b.md"), c = id_at(p, "c.md"), vol = id_at(p, "卷");
  std::string x = id_at(p, "卷/x.md");

  // The list is repaired, not refused: the second c is dropped, as are x, which lives in 卷, and
  // the unknown id. That leaves c, a, and the children not named, vol and b, follow.
  Result<bool> changed = p.set_order(std::nullopt, {c, c, x, "stranger", a});
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_EQ(kids(p), (std::vector<std::string>{c, a, vol, b}));
  std::string before = read_file(tree_path());
  // Completing this shorter list gives c, a, vol, b again, so the call reports no change and
  // leaves the file alone.
  changed = p.set_order(std::nullopt, {c, a});
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_EQ(read_file(tree_path()), before);

  EXPECT_EQ(p.set_order(x, {}).error().kind(), ErrorKind::not_found);
  EXPECT_EQ(p.set_order(std::string("nope"), {}).error().kind(), ErrorKind::not_found);

  // The appended line is a YAML comment, so the record means the same, but the file is no longer
  // the one this handle read. Both writes must refuse, and the order in memory must not move
  // either.
  touch_tree_yaml();
  TreeFile record = p.tree();
  EXPECT_FALSE(p.set_order(std::nullopt, {b}));
  EXPECT_FALSE(p.sort_children(std::nullopt, false, false));
  EXPECT_EQ(p.tree(), record);

  // A fresh handle, so the refusals come from its read-only mode and not from the changed file.
  Project ro = open(true);
  EXPECT_EQ(ro.sort_children(std::nullopt, false, false).error().kind(), ErrorKind::read_only);
  EXPECT_EQ(ro.set_order(std::nullopt, {}).error().kind(), ErrorKind::read_only);
}

}  // namespace
