// The card trash: deleting, listing, restoring to the former folder and position or the top level,
// purging, and meta files that must not lead anything outside the project.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>

#include "common/clock.h"
#include "platform/fs.h"
#include "project/card_trash.h"
#include "project/errors.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using restore::TrashItem;
using tsm_test::list_dir;
using tsm_test::read_file;
using tsm_test::write_file;
namespace fs = std::filesystem;

class CardTrash : public tsm_test::TreeFixture {
 protected:
  fs::path trash() const { return root() / ".tessomar" / "trash"; }
  fs::path meta() const { return root() / ".tessomar" / "trash-meta"; }

  std::string trash_of(Project& p, std::string_view rel) {
    Result<std::string> entry = p.move_to_trash(id_at(p, rel));
    EXPECT_TRUE(entry) << rel << ": " << (entry ? "" : entry.error().to_string());
    return entry ? *entry : std::string();
  }
};

TEST_F(CardTrash, DeleteListAndRestoreToTheFormerPlace) {
  make_project({{"第一章.md", "一\n"}, {"卷/a.md", "a\n"}, {"卷/子/b.md", "b\n"}});
  Project p = open();
  std::string vol = id_at(p, "卷"), b = id_at(p, "卷/子/b.md");
  ASSERT_TRUE(p.set_status(b, "草稿"));

  const std::vector<std::string> top = kid_rels(p);
  const auto position = std::find(top.begin(), top.end(), "第一章.md") - top.begin();
  std::uint64_t before = tessomar_common::now_ms();
  std::string first = trash_of(p, "第一章.md");
  auto parsed = restore::parse_trash_name(first);
  ASSERT_TRUE(parsed);
  EXPECT_GE(parsed->first, before);
  EXPECT_EQ(parsed->second, "第一章.md");
  EXPECT_EQ(read_file(trash() / first), "一\n");
  EXPECT_EQ(read_file(meta() / first), "第一章.md\n" + std::to_string(position));
  EXPECT_FALSE(fs::exists(root() / "第一章.md"));

  // A folder goes as one entry, and every record below it leaves tree.yaml.
  std::string folder = trash_of(p, "卷");
  EXPECT_EQ(read_file(trash() / folder / "子" / "b.md"), "b\n");
  for (const auto& [id, node] : stored().nodes) EXPECT_FALSE(node.path.starts_with("卷")) << node.path;
  EXPECT_FALSE(p.built().resolved.contains(vol));

  std::vector<TrashItem> items = p.trash_list();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_GE(items[0].deleted_ms, items[1].deleted_ms);
  EXPECT_EQ(items[1].entry, first);
  EXPECT_EQ(items[1].name, "第一章");
  EXPECT_EQ(items[0].name, "卷");

  Result<std::pair<std::string, bool>> back = p.trash_restore(folder);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_TRUE(back->second);
  EXPECT_EQ(rel_of(p, back->first), "卷");
  EXPECT_EQ(read_file(root() / "卷" / "子" / "b.md"), "b\n");
  EXPECT_FALSE(fs::exists(meta() / folder));
  EXPECT_FALSE(p.tree().nodes.at(id_at(p, "卷/子/b.md")).status) << "a deletion drops the stored details";

  // Back into the folder it came from; when that folder is gone, to the top level.
  std::string a1 = trash_of(p, "卷/a.md");
  back = p.trash_restore(a1);
  ASSERT_TRUE(back);
  EXPECT_EQ(rel_of(p, back->first), "卷/a.md");
  EXPECT_TRUE(back->second);
  std::string a2 = trash_of(p, "卷/a.md");
  trash_of(p, "卷");
  back = p.trash_restore(a2);
  ASSERT_TRUE(back);
  EXPECT_EQ(rel_of(p, back->first), "a.md");
  EXPECT_FALSE(back->second);

  // A card of the same name took the place meanwhile: it stays, the restored one gets a free name.
  Result<std::string> newer = p.add_card(std::nullopt, "第一章", "新的一章", false);
  ASSERT_TRUE(newer);
  back = p.trash_restore(first);
  ASSERT_TRUE(back);
  EXPECT_EQ(rel_of(p, back->first), "第一章-2.md");
  EXPECT_TRUE(back->second);
  EXPECT_EQ(read_file(root() / "第一章.md"), "新的一章\n");
  EXPECT_EQ(read_file(root() / "第一章-2.md"), "一\n");
  EXPECT_EQ(p.trash_restore(first).error().to_string(), "回收站里没有这一项");
}

TEST_F(CardTrash, ARestoredCardTakesItsRecordedPositionInItsFolder) {
  make_project({{"卷/a.md", "a\n"}, {"卷/b.md", "b\n"}, {"卷/c.md", "c\n"}});
  Project p = open();
  const std::string vol = id_at(p, "卷");
  const std::vector<std::string> order = kid_rels(p, vol);
  ASSERT_EQ(order.size(), 3u);
  for (const std::string& rel : order) {
    std::string entry = trash_of(p, rel);
    Result<std::pair<std::string, bool>> back = p.trash_restore(entry);
    ASSERT_TRUE(back) << rel << ": " << back.error().to_string();
    EXPECT_TRUE(back->second) << rel;
    EXPECT_EQ(kid_rels(p, vol), order) << rel;
  }

  // A note without a usable position (an older note, or a damaged one) puts the card last.
  for (const char* note : {"", "\nzwei", "\n-1", "\n"}) {
    std::string entry = trash_of(p, order.front());
    write_file(meta() / entry, order.front() + note);
    ASSERT_TRUE(p.trash_restore(entry)) << note;
    EXPECT_EQ(kid_rels(p, vol).back(), order.front()) << note;
    ASSERT_TRUE(p.move_to_index(id_at(p, order.front()), 0));
  }
}

// The trash holds no tree record: the order the author gave the cards of a deleted folder, and of
// the folders inside it, is noted at the deletion and comes back with the folder, under whatever
// name the folder lands.
TEST_F(CardTrash, ARestoredFolderKeepsTheOrderOfEverythingInIt) {
  make_project({{"卷/a.md", "a\n"}, {"卷/b.md", "b\n"}, {"卷/c.md", "c\n"}, {"卷/子/x.md", "x\n"}, {"卷/子/y.md", "y\n"}});
  Project p = open();
  // Not the order a rescan gives new cards (folders first, then by name).
  ASSERT_TRUE(p.move_to_index(id_at(p, "卷/c.md"), 0));
  ASSERT_TRUE(p.move_to_index(id_at(p, "卷/子"), 3));
  ASSERT_TRUE(p.move_to_index(id_at(p, "卷/子/y.md"), 0));
  const std::vector<std::string> outer{"卷/c.md", "卷/a.md", "卷/b.md", "卷/子"};
  const std::vector<std::string> inner{"卷/子/y.md", "卷/子/x.md"};
  ASSERT_EQ(kid_rels(p, id_at(p, "卷")), outer);
  ASSERT_EQ(kid_rels(p, id_at(p, "卷/子")), inner);

  for (bool taken : {false, true}) {
    const std::string entry = trash_of(p, "卷");
    if (taken) {
      ASSERT_TRUE(p.add_card(std::nullopt, "卷", "", true));
    }
    Result<std::pair<std::string, bool>> back = p.trash_restore(entry);
    ASSERT_TRUE(back) << back.error().to_string();
    const std::string at = rel_of(p, back->first);
    auto moved = [&](std::vector<std::string> rels) {
      for (std::string& rel : rels) rel = at + rel.substr(std::string("卷").size());
      return rels;
    };
    EXPECT_EQ(kid_rels(p, back->first), moved(outer)) << at;
    EXPECT_EQ(kid_rels(p, id_at(p, at + "/子")), moved(inner)) << at;
    if (taken) {
      EXPECT_EQ(at, "卷-2");
    } else {
      EXPECT_EQ(at, "卷");
    }
  }
}

// The title is the card's record: a title its file name cannot carry, and a title whose name is
// taken on the way back by a folder of that name, come back unchanged; only the file name moves.
TEST_F(CardTrash, ARestoredCardKeepsItsTitleWhateverNameItLandsUnder) {
  make_project({{"01 Rain- the beginning.md", "雨\n"}, {"第三章 拆分.md", "拆\n"}, {"卷/c.md", "c\n"}});
  Project p = open();
  const std::string rain = id_at(p, "01 Rain- the beginning.md");
  ASSERT_TRUE(p.keep_titles({{rain, "01 Rain: the beginning"}}));
  ASSERT_EQ(p.get_card(rain)->title, "01 Rain: the beginning");

  struct Case {
    const char* rel;
    const char* title;
    // Put in the card's place while it lies in the trash.
    const char* namesake_folder;
  };
  const Case cases[] = {
      {"01 Rain- the beginning.md", "01 Rain: the beginning", nullptr},
      {"第三章 拆分.md", "第三章 拆分", "第三章 拆分"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    const std::string entry = trash_of(p, c.rel);
    // The trash lists it by its title.
    const std::vector<TrashItem> listed = p.trash_list();
    const auto item = std::find_if(listed.begin(), listed.end(), [&](const TrashItem& i) { return i.entry == entry; });
    ASSERT_NE(item, listed.end());
    EXPECT_EQ(item->name, c.title);
    if (c.namesake_folder != nullptr) {
      fs::create_directories(root() / c.namesake_folder);
      ASSERT_TRUE(p.reload_local({c.namesake_folder}));
    }
    Result<std::pair<std::string, bool>> back = p.trash_restore(entry);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(p.get_card(back->first)->title, c.title);
    // Again from the new name: the record, not the name, is the title.
    const std::string again = trash_of(p, p.built().resolved.at(back->first).rel);
    const std::vector<TrashItem> listed_again = p.trash_list();
    const auto item_again =
        std::find_if(listed_again.begin(), listed_again.end(), [&](const TrashItem& i) { return i.entry == again; });
    ASSERT_NE(item_again, listed_again.end());
    EXPECT_EQ(item_again->name, c.title) << "listed by its title, whatever name it lay under";
    back = p.trash_restore(again);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(p.get_card(back->first)->title, c.title);
    // A project opened afresh reads the same title.
    Project reopened = open();
    EXPECT_EQ(reopened.get_card(back->first)->title, c.title);
    if (c.namesake_folder != nullptr) {
      fs::remove_all(root() / c.namesake_folder);
      ASSERT_TRUE(p.reload_local({c.namesake_folder}));
    }
  }
}

TEST_F(CardTrash, EqualNamesWithinOneMillisecondGetConsecutiveNumbers) {
  make_project({{"甲/x.md", "1\n"}, {"乙/x.md", "2\n"}});
  Project p = open();
  // Another deletion of an equally named card lands in the trash at the very number ours draws.
  std::vector<std::string> tried;
  platform::fs_hooks().rename_noreplace = [&](const char* from, const char* to) {
    if (fs::path(to).parent_path() == trash()) {
      if (tried.empty()) write_file(to, "别人删的\n");
      tried.push_back(fs::path(to).filename().string());
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  };
  std::string entry = trash_of(p, "甲/x.md");
  platform::fs_hooks().rename_noreplace = nullptr;

  ASSERT_EQ(tried.size(), 2u);
  auto first = restore::parse_trash_name(tried[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(tried[1], entry);
  EXPECT_EQ(restore::parse_trash_name(entry)->first, first->first + 1);
  EXPECT_EQ(read_file(trash() / tried[0]), "别人删的\n");
  EXPECT_EQ(read_file(trash() / entry), "1\n");
  EXPECT_EQ(p.trash_list().size(), 2u);
}

TEST_F(CardTrash, MetaFilesThatLeaveTheProjectRestoreToTheTopLevel) {
  make_project({{"卷/a.md", "a\n"}});
  fs::path outside = t.path() / "外";
  write_file(outside / "a.md", "外面的文件\n");
  Project p = open();

  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"missing", std::nullopt},
      {"parent", "../外/a.md"},
      {"inner parent", "卷/../../外/a.md"},
      {"absolute", (outside / "a.md").string()},
      {"backslash", "卷\\a.md"},
      {"blank", "  \n"},
  };
  for (const auto& [label, content] : cases) {
    std::string entry = trash_of(p, "卷/a.md");
    if (content) {
      write_file(meta() / entry, *content);
    } else {
      fs::remove(meta() / entry);
    }
    EXPECT_FALSE(restore::read_former_place(root(), entry)) << label;
    Result<std::pair<std::string, bool>> back = p.trash_restore(entry);
    ASSERT_TRUE(back) << label << ": " << back.error().to_string();
    EXPECT_EQ(rel_of(p, back->first), "a.md") << label;
    EXPECT_FALSE(back->second) << label;
    EXPECT_EQ(read_file(outside / "a.md"), "外面的文件\n") << label;
    ASSERT_TRUE(p.reparent(back->first, id_at(p, "卷")));
  }

  // A purge goes by entry names only, whatever the meta files say, and never through a link.
  std::string entry = trash_of(p, "卷/a.md");
  write_file(meta() / entry, (outside / "a.md").string());
  fs::create_directory_symlink(outside, trash() / "123-链接");
  fs::create_directories(trash() / "124-夹");
  fs::create_directory_symlink(outside, trash() / "124-夹" / "里面的链接");
  write_file(meta() / "1-孤儿.md", "../外/a.md");
  EXPECT_EQ(Project::trash_purge_all_at(root()), 3u);
  EXPECT_EQ(read_file(outside / "a.md"), "外面的文件\n");
  EXPECT_EQ(list_dir(outside), std::vector<std::string>{"a.md"});
  EXPECT_FALSE(fs::exists(meta()));
  EXPECT_TRUE(list_dir(trash()).empty());
}

TEST_F(CardTrash, RestoreAndPurgeRefuseWhatIsNotAnEntry) {
  make_project({{"a.md", "a\n"}, {"b.md", "b\n"}});
  Project p = open();
  const std::pair<const char*, const char*> refused[] = {
      {"1-a/b", "非法回收站项名"},
      {"1-a\\b", "非法回收站项名"},
      {".", "非法回收站项名"},
      {"..", "非法回收站项名"},
      {"", "非法回收站项名"},
      {"abc-a.md", "不是有效的回收站项名（应形如 时间戳-名）"},
      {"+-a.md", "不是有效的回收站项名（应形如 时间戳-名）"},
      {"a.md", "不是有效的回收站项名（应形如 时间戳-名）"},
      {"12-..", "不是有效的回收站项名（应形如 时间戳-名）"},
      {"99-a.md", "回收站里没有这一项"},
  };
  for (const auto& [entry, text] : refused) {
    Result<std::pair<std::string, bool>> back = p.trash_restore(entry);
    ASSERT_FALSE(back) << entry;
    EXPECT_EQ(back.error().to_string(), text) << entry;
  }

  std::string ea = trash_of(p, "a.md");
  std::string eb = trash_of(p, "b.md");
  write_file(trash() / "笔记.txt", "不是条目\n");
  EXPECT_EQ(Project::trash_purge_one_at(root(), "笔记.txt").error().to_string(), "回收站里没有这一项：笔记.txt");
  ASSERT_TRUE(Project::trash_purge_one_at(root(), ea));
  EXPECT_FALSE(fs::exists(trash() / ea));
  EXPECT_FALSE(fs::exists(meta() / ea));
  EXPECT_EQ(Project::trash_purge_one_at(root(), ea).error().to_string(), "回收站里没有这一项：" + ea);
  EXPECT_EQ(p.trash_restore(ea).error().to_string(), "回收站里没有这一项");

  EXPECT_EQ(Project::trash_purge_all_at(root()), 1u);
  EXPECT_EQ(list_dir(trash()), std::vector<std::string>{"笔记.txt"});
  EXPECT_TRUE(p.trash_list().empty());
  (void)eb;

  tsm_test::TempDir empty;
  EXPECT_EQ(Project::trash_purge_all_at(empty.path()), 0u);
  EXPECT_TRUE(restore::list_trash(empty.path()).empty());
}

TEST(TrashNames, ParseTable) {
  const restore::Millis max = ~restore::Millis{0};
  struct Case {
    const char* entry;
    std::optional<std::pair<restore::Millis, std::string>> want;
  };
  const Case cases[] = {
      {"1-a", std::pair<restore::Millis, std::string>(1, "a")},
      {"+12-a.md", std::pair<restore::Millis, std::string>(12, "a.md")},
      {"007-a-b", std::pair<restore::Millis, std::string>(7, "a-b")},
      {"340282366920938463463374607431768211455-x", std::pair<restore::Millis, std::string>(max, "x")},
      {"340282366920938463463374607431768211456-x", std::nullopt},
      {"+-a", std::nullopt},
      {"-a", std::nullopt},
      {"++1-a", std::nullopt},
      {"1a-b", std::nullopt},
      {"12-", std::nullopt},
      {"12-.", std::nullopt},
      {"12-a\\b", std::nullopt},
      {"12", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(restore::parse_trash_name(c.entry), c.want) << c.entry;
}

}  // namespace
