// Deleting nodes into the card trash, its undo, restoring from the trash and the trash lists the
// window keeps, and copying a node's path.

#include <QString>

#include "desktop/cards/cards.h"
#include "desktop/cards/tests/card_ops_fixture.h"
#include "desktop/library/library.h"
#include "desktop/app/clipboard.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace tsm_tree_test {

namespace {

using i18n::trf;

}  // namespace

// The cases run one after another on the same project, so each deletion finds the tree and the
// trash as the earlier ones left them.
TEST_F(CardOpsTest, DeletionToastsAndUndoOffersByOutcome) {
  struct Case {
    std::string title;  // the node deleted; empty: an id that names no node
    bool landed;        // tree.yaml changed elsewhere first: the move lands without its record
    // The key of the expected toast; note is the text filled into its {note} placeholder, empty
    // when nothing is added.
    std::string key;
    std::string note;
    bool undo;
  };
  // 卷一 holds 乙 and 丙, so its note counts 2; a single card has no note.
  const Case cases[] = {
      {"甲", false, "toast.moved_to_trash", "", true},
      {"卷一", false, "toast.moved_to_trash", trf("toast.delete_child_note_suffix", {{"n", "2"}}), true},
      {"", false, "toast.delete_failed", "", false},
      {"丁", true, "toast.trashed_but_not_recorded", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The id is looked up before the deletion, while the title still has a node.
    const std::string target = c.title.empty() ? "没有这一项" : id(c.title);
    if (c.landed) touch_tree_yaml();
    app.cards().delete_node(target);
    EXPECT_TRUE(toast_is(c.key, {{"note", c.note}})) << toast();
    // Only a deletion that moved nothing is an error. A move that landed without its record still
    // offers the undo, so the two flags are always opposite here.
    EXPECT_EQ(app.toast().is_error, !c.undo);
    EXPECT_EQ(undo_offered(), c.undo);
    // A failed deletion adds no entry, so the front of the trash would still be the previous
    // case's.
    if (!c.undo) continue;
    EXPECT_EQ(toast_seconds, 5);
    if (!c.landed) {
      EXPECT_EQ(app.session().card(target), nullptr) << "the card list was read again";
    }
    ASSERT_FALSE(tsm_desktop_test::state_of(app.cards()).trash.cards.empty());
    EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards.front().name, c.title);
    // The newest entry stands first, and last_trashed must name that same entry, as the undo goes
    // by it.
    EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).last_trashed, tsm_desktop_test::state_of(app.cards()).trash.cards.front().entry);
  }
  // Any later toast ends the chance to undo.
  app.flash("别的消息");
  // The offer lives only as long as the deletion's own toast.
  EXPECT_FALSE(undo_offered());
}

TEST_F(CardOpsTest, UndoBringsBackExactlyTheEntryThisDeletionMade) {
  // A card of the same name already lies in the trash; the undo must not pick it.
  app.cards().delete_node(id("甲"));
  // Kept to tell the two entries apart later, as both carry the name 甲.
  const std::string older = tsm_desktop_test::state_of(app.cards()).trash.cards.front().entry;
  // The new body differs from the first card's, so the file's text shows which of the two came
  // back.
  ASSERT_TRUE(app.session().project()->add_card(std::nullopt, "甲", "新的甲\n", false));
  app.session().reload();
  app.cards().delete_node(id("甲"));
  ASSERT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards.size(), 2U);
  // The second deletion must move last_trashed on to its own entry.
  ASSERT_NE(tsm_desktop_test::state_of(app.cards()).last_trashed, std::optional<std::string>(older));
  app.do_undo();
  EXPECT_EQ(tsm_test::read_file(root / "甲.md"), "新的甲\n");
  ASSERT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards.size(), 1U);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards.front().entry, older);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("甲")));
  // The undo uses up its entry, so nothing is left for a second one to bring back.
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).last_trashed);
}

TEST_F(CardOpsTest, DeletingTheFolderOfTheOpenCardEmptiesTheEditor) {
  // 丙 lies in 卷一, so deleting that folder takes the open card along, while deleting 丁 does not
  // touch it.
  ASSERT_TRUE(app.studio().select(id("丙")));
  // Typed but not saved by the test itself; the text can reach the disk only through a save made
  // on the way to a deletion.
  app.editor()->replace_all_as_one_edit("丙改过了\n");
  // Another card goes: the editor keeps its card and its text.
  app.cards().delete_node(id("丁"));
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("丙")));
  EXPECT_EQ(app.editor()->text(), "丙改过了\n");
  // Its own folder goes: the edit was saved first, then the editor is left empty and clean.
  app.cards().delete_node(id("卷一"));
  EXPECT_FALSE(app.save().state().editing_id);
  EXPECT_EQ(app.editor()->text(), "");
  EXPECT_FALSE(app.save().state().dirty);
  // Both 丁 and 卷一 are in the trash by now; the check below relies on the newest entry, the folder,
  // coming first.
  const auto entries = tessomar_project::restore::list_trash(root);
  ASSERT_FALSE(entries.empty());
  // The trashed copy holds the edit only if the save ran before the folder was moved. A save after
  // the move would leave the old text here.
  EXPECT_EQ(tsm_test::read_file(root / ".tessomar" / "trash" / entries.front().entry / "丙.md"), "丙改过了\n");
}

// 丁 is deleted before its folder 卷二, so it has an entry of its own and its parent is missing when
// it is restored.
TEST_F(CardOpsTest, RestoringFromTheTrash) {
  app.cards().delete_node(id("乙"));
  app.cards().delete_node(id("丁"));
  app.cards().delete_node(id("卷二"));
  // Starting on the trash screen lets the first restore show that it switches back to the studio.
  app.shell().navigate(Screen::trash);
  ASSERT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards.size(), 3U);

  struct Case {
    std::string entry_name;  // by card name; empty: an entry that does not exist
    std::string key;
    bool error;
  };
  const Case cases[] = {
      {"乙", "toast.trash_restored", false},
      {"丁", "toast.restored_to_root", false},  // its folder is in the trash itself
      {"", "toast.trash_restore_failed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry_name);
    // This entry exists nowhere, and the empty name matches no card, so the failing case keeps it.
    std::string entry = "1-没有";
    for (const auto& item : tsm_desktop_test::state_of(app.cards()).trash.cards) {
      if (item.name == c.entry_name) entry = item.entry;
    }
    app.cards().do_trash_restore(entry);
    EXPECT_TRUE(toast_is(c.key)) << toast();
    EXPECT_EQ(app.toast().is_error, c.error);
    if (c.error) continue;
    EXPECT_EQ(app.shell().state().screen, Screen::studio);
    EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id(c.entry_name)));
  }
  // 乙 returns to its old folder because 卷一 is still there; 丁 falls back to the top level, and
  // restoring it does not bring 卷二 back.
  EXPECT_EQ(app.session().card(id("乙"))->parent, std::optional<std::string>(id("卷一")));
  EXPECT_EQ(app.session().card(id("丁"))->parent, std::nullopt);
  EXPECT_EQ(trash_names(), std::vector<std::string>{"卷二"});
}

// Pages count from 0. Six entries reach page 1, and the five left after a restore fit on page 0,
// so a page holds five.
TEST_F(CardOpsTest, TrashPagesStayWithinTheirEntries) {
  for (const char* title : {"一", "二", "三", "四", "五", "六"}) {
    ASSERT_TRUE(app.session().project()->add_card(std::nullopt, title, "", false));
  }
  app.session().reload();
  for (const char* title : {"一", "二", "三", "四", "五", "六"}) app.cards().delete_node(id(title));
  struct Case {
    std::uint64_t page;
    std::uint64_t held;
  };
  // A page past the end is pulled back to the last one: 7 becomes 1, while 0 and 1 stay.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{7, 1}}) {
    tsm_desktop_test::state_of(app.cards()).trash.cards_page = c.page;
    // The list of deleted projects gets the same page number but has no entries, so each refresh
    // must bring it to 0.
    tsm_desktop_test::state_of(app.library()).trash.projects_page = c.page;
    app.cards().refresh_trash();
    app.library().refresh_trash();
    EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards_page, c.held) << c.page;
    EXPECT_EQ(app.library().state().trash.projects_page, 0U) << "no deleted projects";
  }
  // The last entry of the last page restored: the page before it shows.
  tsm_desktop_test::state_of(app.cards()).trash.cards_page = 1;
  // The back entry is the only one on page 1; once it is restored that page no longer exists.
  app.cards().do_trash_restore(tsm_desktop_test::state_of(app.cards()).trash.cards.back().entry);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards_page, 0U);
}

TEST_F(CardOpsTest, CopiesNodePaths) {
  std::optional<QString> held;
  bool readable = true;
  clipboard_access().write = [&](const QString& t) { held = t; };
  clipboard_access().read = [&]() -> std::optional<QString> { return readable ? held : std::nullopt; };
  const std::string abs_yi = (root / "卷一" / "乙.md").string();
  struct Case {
    std::string node;  // title, or "_root"
    bool relative;
    std::string copied;
  };
  const Case cases[] = {
      {"_root", true, "."},
      {"_root", false, root.string()},
      {"乙", true, "卷一/乙.md"},
      {"乙", false, abs_yi},
  };
  for (const Case& c : cases) {
    // "_root" is passed on as it is, since it names the project folder and not a node of the tree.
    app.cards().copy_node_path(c.node == "_root" ? c.node : id(c.node), c.relative);
    EXPECT_EQ(held.value_or("").toStdString(), c.copied) << c.node << c.relative;
    EXPECT_TRUE(toast_is("toast.copy_path_ok", {{"p", c.copied}})) << toast();
  }
  // The write still goes through, but the text can't be read back, and that alone makes the copy
  // count as failed. The toast then carries the path.
  readable = false;
  app.cards().copy_node_path(id("乙"), true);
  EXPECT_TRUE(toast_is("toast.copy_failed_with", {{"p", "卷一/乙.md"}})) << toast();
  EXPECT_TRUE(app.toast().is_error);
  app.cards().copy_node_path("没有这一项", true);
  EXPECT_TRUE(toast_is("toast.copy_path_gone")) << toast();
  // Drops the lambdas before the locals they refer to go out of scope.
  clipboard_access() = {};
}

}  // namespace tsm_tree_test
