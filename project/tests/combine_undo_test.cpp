// Writing combined cards and undoing combinations, on a real project folder.

#include "project/errors.h"
#include "project/tests/stuck_in_trash.h"
#include "project/tests/tree_fixture.h"

namespace {

using namespace tessomar_project;
using split::CombineSource;
using tsm_test::read_file;
using tsm_test::StuckInTrash;
namespace fs = std::filesystem;

// Fixture for combining and undoing on real files: the tests follow a combination from its sources
// through the trash entries recorded on the new card and back, including sources that cannot be
// moved or are no longer in the trash.
class CombineUndo : public tsm_test::TreeFixture {
 protected:
  void SetUp() override {
    make_project({{"a.md", "甲\n"}, {"b.md", "乙\n"}, {"c.md", "丙\n"}, {"d.md", "丁\n"},
                  {"卷/_.md", "卷首\n"}, {"卷/一.md", "一\n"}, {"卷/二.md", "二\n"}});
  }

  // Combines the cards by the caller's usual path: gather, join, write.
  Result<std::string> combine(Project& p, const std::vector<std::string>& rels, std::string_view name) {
    std::vector<std::string> ids;
    for (const std::string& rel : rels) ids.push_back(id_at(p, rel));
    Result<std::vector<CombineSource>> got = p.combine_sources(ids);
    EXPECT_TRUE(got);
    // The expectation above does not stop the helper, so the error has to be returned before the
    // sources are used.
    if (!got) return std::move(got).error();
    std::string body;
    // The texts are joined in the order the gathering returned, which is tree order and not the
    // order of rels.
    for (const CombineSource& i : *got) body += i.body;
    return p.write_combined(*got, name, "md", body);
  }

  static std::size_t trash_size(const Project& p) { return p.trash_list().size(); }
};

TEST_F(CombineUndo, CombineTakesTheTopmostPlaceAndUndoesCleanly) {
  Project p = open();
  // d is named before b, yet the new card takes b's place between a and c and its text starts with
  // 乙, because b stands higher in the tree.
  Result<std::string> made = combine(p, {"d.md", "b.md"}, "乙丁");
  ASSERT_TRUE(made) << made.error().to_string();
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"卷", "a.md", "乙丁.md", "c.md"}));
  EXPECT_EQ(read_file(root() / "乙丁.md"), "乙\n丁\n");
  ASSERT_EQ(trash_size(p), 2u);
  // Sources recorded in tree order, and written down.
  TreeFile written = stored();
  // Read from the stored tree, not from the handle, so this proves the record reached the disk.
  const auto& from = written.nodes.at(*made).combined_from;
  ASSERT_TRUE(from);
  EXPECT_EQ(from->trashed_entries.size(), 2u);
  // The entry name ends with the original file name, which shows that b comes first among the
  // sources.
  EXPECT_TRUE(from->trashed_entries[0].ends_with("-b.md"));
  EXPECT_EQ(from->fingerprint_at_combine, tessomar_common::fingerprint_text("乙\n丁\n"));
  EXPECT_EQ(p.can_undo_combine(*made), (split::UndoCheck{2, split::UndoAnswer::now}));
  // The pair is the number of sources and whether the card was edited since; here two and
  // unedited.
  EXPECT_EQ(p.restorable_combines(), (std::map<std::string, split::Undoable>{{*made, {2, false}}}));

  Result<std::vector<std::string>> back = p.undo_combine(*made, false);
  ASSERT_TRUE(back) << back.error().to_string();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(rel_of(p, (*back)[0]), "b.md");
  EXPECT_EQ(rel_of(p, (*back)[1]), "d.md");
  EXPECT_FALSE(fs::exists(root() / "乙丁.md"));
  // The combined card, holding nothing but its sources' text, leaves no copy in the trash.
  EXPECT_EQ(trash_size(p), 0u);
  EXPECT_TRUE(p.restorable_combines().empty());
  // The first undo removed the card and its record, so its id now gets the same answer as a card
  // that was never combined.
  Result<std::vector<std::string>> twice = p.undo_combine(*made, false);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "这张卡不是组合出来的，没有可还原的来源");
}

TEST_F(CombineUndo, EditedCardAsksFirstAndKeepMarksIt) {
  Project p = open();
  Result<std::string> made = combine(p, {"a.md", "b.md"}, "甲乙");
  ASSERT_TRUE(made);
  // The last argument is the fingerprint of the text being replaced, here the joined 甲 and 乙. A
  // successful result can hold different outcomes, so the test also checks that it is Written.
  auto wrote = p.set_body_checked(*made, "改过了\n", tessomar_common::fingerprint_text("甲\n乙\n"));
  ASSERT_TRUE(wrote && std::holds_alternative<ops::BodyWriteOutcome::Written>(wrote->v));
  // The text no longer matches the fingerprint recorded at the combination, so the undo is still
  // possible but must be confirmed.
  EXPECT_EQ(p.can_undo_combine(*made), (split::UndoCheck{2, split::UndoAnswer::ask_first}));
  EXPECT_EQ(p.restorable_combines().at(*made), (split::Undoable{2, true}));

  // With true the edited card survives under a marked name and the same id, while both sources
  // return to their old paths.
  Result<std::vector<std::string>> back = p.undo_combine(*made, true);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(rel_of(p, *made), "甲乙（组合后改过）.md");
  EXPECT_EQ(read_file(root() / "a.md"), "甲\n");
  EXPECT_EQ(read_file(root() / "b.md"), "乙\n");
  // The kept card loses its record of sources, so the same combination cannot be undone a second
  // time.
  EXPECT_FALSE(stored().nodes.at(*made).combined_from);
  EXPECT_EQ(p.can_undo_combine(*made), (split::UndoCheck{0, split::UndoAnswer::gone}));
}

TEST_F(CombineUndo, SourceTakenBackByHandEndsTheUndo) {
  Project p = open();
  Result<std::string> made = combine(p, {"a.md", "b.md", "c.md"}, "三卡组合");
  ASSERT_TRUE(made);
  // Copied as a string because the entry name is needed again for the expected message. Index 1 is
  // b.md, the second source in tree order.
  std::string entry = p.tree().nodes.at(*made).combined_from->trashed_entries[1];
  ASSERT_TRUE(p.trash_restore(entry));
  // One missing source rules out the whole undo, though the count stays 3. A card that was never
  // combined reports 0 with the same answer.
  EXPECT_EQ(p.can_undo_combine(*made), (split::UndoCheck{3, split::UndoAnswer::gone}));
  EXPECT_TRUE(p.restorable_combines().empty());
  Result<std::vector<std::string>> back = p.undo_combine(*made, false);
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error().message(),
            "回收站里已经没有「" + entry + "」了，还原不回去（可能清空过回收站，或它被单独还原走了）");
  // The refused undo leaves the combined card in place, so its text is not lost.
  EXPECT_TRUE(fs::exists(root() / "三卡组合.md"));

  Result<std::vector<std::string>> plain = p.undo_combine(id_at(p, "d.md"), false);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message(), "这张卡不是组合出来的，没有可还原的来源");
  EXPECT_EQ(p.can_undo_combine(id_at(p, "d.md")), (split::UndoCheck{0, split::UndoAnswer::gone}));
}

TEST_F(CombineUndo, UnmovableSourceGivesMarkedErrorAndNoUndo) {
  Project p = open();
  // The lambda limits the lifetime of stuck to the combination itself; the checks below run after
  // it is destroyed.
  Result<std::string> made = [&] {
    StuckInTrash stuck("/b.md");
    return combine(p, {"a.md", "b.md", "c.md"}, "三卡组合");
  }();
  ASSERT_FALSE(made);
  // The result is an error although the new card was written; landed() is how a caller tells this
  // from a combination that changed nothing.
  EXPECT_TRUE(made.error().landed());
  EXPECT_EQ(made.error().chain().at(1),
            "已组合为新卡「三卡组合」，但有 1 张原卡未能移入回收站（可能被外部占用）——请手动删除重复项");
  // The new card takes a's place and b stays beside it as a duplicate. Only a and c reached the
  // trash, hence the two entries below.
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"卷", "三卡组合.md", "b.md", "d.md"}));
  EXPECT_EQ(trash_size(p), 2u);
  // With one source still in the folder no origin is recorded, so no undo is offered even for the
  // two that were moved.
  EXPECT_TRUE(p.restorable_combines().empty());
  EXPECT_FALSE(p.tree().nodes.at(id_at(p, "三卡组合.md")).combined_from);
  EXPECT_EQ(p.write_combined({}, "x", "md", "x").error().message(), "组合至少需要 2 张不同的卡");
}

TEST_F(CombineUndo, FolderCombinesIntoOneEntryAndComesBack) {
  Project p = open();
  std::string vol = id_at(p, "卷");
  Result<std::vector<CombineSource>> got = p.folder_combine_sources(vol);
  ASSERT_TRUE(got);
  std::string body;
  for (const CombineSource& i : *got) body += i.body;
  Result<std::string> made = p.write_folder_combined(vol, "md", body);
  ASSERT_TRUE(made) << made.error().to_string();
  // The card is named after the folder and takes its place in the order, ahead of a.md.
  EXPECT_EQ(kid_rels(p), (std::vector<std::string>{"卷.md", "a.md", "b.md", "c.md", "d.md"}));
  EXPECT_EQ(read_file(root() / "卷.md"), "卷首\n一\n二\n");
  // The folder goes to the trash whole, as one entry, so the undo counts one source and not its
  // three texts.
  EXPECT_EQ(trash_size(p), 1u);
  EXPECT_EQ(p.can_undo_combine(*made), (split::UndoCheck{1, split::UndoAnswer::now}));

  Result<std::vector<std::string>> back = p.undo_combine(*made, false);
  ASSERT_TRUE(back) << back.error().to_string();
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(rel_of(p, (*back)[0]), "卷");
  EXPECT_EQ(read_file(root() / "卷" / "一.md"), "一\n");
  EXPECT_FALSE(fs::exists(root() / "卷.md"));
}

TEST_F(CombineUndo, FolderThatCannotMoveLeavesBothMarked) {
  Project p = open();
  std::string vol = id_at(p, "卷");
  // Held until the end of the test, so the folder can't be moved at any point in it.
  StuckInTrash stuck("/卷");
  Result<std::string> made = p.write_folder_combined(vol, "md", "合\n");
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().landed());
  EXPECT_TRUE(fs::exists(root() / "卷" / "一.md"));
  // The folder keeps its place, so the card stands beside it as 卷-2.md, where a completed
  // combination ends as 卷.md. A non-empty id shows that the tree records it.
  EXPECT_TRUE(id_at(p, "卷-2.md").size() > 0);
  EXPECT_TRUE(p.restorable_combines().empty());
}

}  // namespace
