// Opening cards from the tree, creating cards and folders where the author points, and the
// inline rename with its commit, cancel, clash and refusals.

#include <unistd.h>

#include "common/tests/support.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/node_action.h"
#include "desktop/cards/tests/tree_fixture.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/escape.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "project/setup.h"
#include "workspace/store.h"

namespace tsm_tree_test {

namespace {

std::string disk(const fs::path& p) { return tsm_test::read_file(p); }

}  // namespace

TEST_F(TreeTest, SelectionOpensTheCardAndSavesTheOneBeingLeft) {
  click_row("卷一");
  click_row("乙");
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("乙")));
  EXPECT_EQ(app.editor()->text(), "乙的正文\n");
  EXPECT_EQ(tessomar_workspace::pref_get("last_card:" + root.string()), std::optional<std::string>(id("乙")));
  // A click gives the tree the keyboard and its cursor; the focus stays there.
  EXPECT_EQ(cursor_title(), "乙");

  app.editor()->replace_all_as_one_edit("乙改过了\n");
  click_row("丙");
  EXPECT_EQ(disk(root / "卷一" / "乙.md"), "乙改过了\n");
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("丙")));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).nav.back.back(), id("乙"));

  // A card whose save is refused keeps the author where they are.
  app.editor()->replace_all_as_one_edit("丙改过了\n");
  tsm_test::write_file(root / "卷一" / "丙.md", "别处改的\n");
  EXPECT_FALSE(app.studio().select(id("乙")));
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("丙")));
  EXPECT_EQ(disk(root / "卷一" / "丙.md"), "别处改的\n");
  app.save().conflict_take_disk();

  // The caret comes back where it was when the card is opened again.
  ASSERT_TRUE(app.studio().select(id("乙")));
  app.editor()->move_caret_to_char(2);
  ASSERT_TRUE(app.studio().select(id("甲")));
  ASSERT_TRUE(app.studio().select(id("乙")));
  EXPECT_EQ(app.editor()->caret_char(), 2U);

  // A card the filter hides is shown by clearing the filter; one it shows keeps it.
  app.cards().set_tree_filters("丙", std::nullopt);
  ASSERT_TRUE(app.studio().select(id("丙")));
  EXPECT_TRUE(app.cards().tree_filter_on());
  ASSERT_TRUE(app.studio().select(id("丁")));
  EXPECT_FALSE(app.cards().tree_filter_on());
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(id("卷二")), 0U);

  // A file gone from disk: the list is read again and the author told.
  fs::remove(root / "甲.md");
  EXPECT_FALSE(app.studio().select(id("甲")));
  EXPECT_EQ(app.toast().text, std::optional<std::string>(std::string(i18n::tr("toast.card_file_missing"))));
}

// A card that cannot be opened says why in the window's language: a pipe someone put in the
// folder under a card's name, a file far too large to be a card, one with a line longer than a line
// may be; none is told to convert its encoding.
TEST_F(TreeTest, ACardThatCannotBeOpenedSaysWhyInTheAuthorsLanguage) {
  ASSERT_EQ(::unlink((root / "甲.md").c_str()), 0);
  tsm_test::plant(root / "甲.md", tsm_test::Planted::fifo);
  tsm_test::plant(root / "卷二" / "丁.md", tsm_test::Planted::sparse_giant);
  ASSERT_EQ(::unlink((root / "卷一" / "乙.md").c_str()), 0);
  tsm_test::write_file(root.parent_path() / "outside.md", "outside\n");
  tsm_test::plant(root / "卷一" / "乙.md", tsm_test::Planted::link, root.parent_path() / "outside.md");
  tsm_test::write_file(root / "卷一" / "丙.md", std::string((std::size_t{1} << 20) + 1, 'x') + "\n");
  struct Case {
    const char* title;
    bool en;
    const char* why;
  };
  const Case cases[] = {
      {"甲", true, "This card isn't a plain file (it's a pipe, device or folder); for safety it isn't read"},
      {"甲", false, "这张卡片不是普通文件（是管道、设备或文件夹），为了安全不去读它"},
      {"丁", true, "This file is far too large to be a card (over 32 MB); it wasn't read"},
      {"丁", false, "这个文件大得不像一张卡片（超过 32 MB），没有读它"},
      {"乙", true, "This card is a symbolic link to outside the project folder; for safety it isn't read"},
      {"乙", false, "这张卡片是指向项目文件夹之外的符号链接，为了安全不去读它"},
      {"丙", true,
       "A line of this card is over 1 MB long (some 350,000 characters without a break); it isn't edited or "
       "exported. The file is untouched: split it into paragraphs in another editor"},
      {"丙", false, "这张卡片有一行长过 1 MB（约 35 万字没有换行），编辑和导出都不接它；文件原样没动，可以在别的编辑器里分成段落"},
  };
  const bool saved = i18n::EN;
  for (const Case& c : cases) {
    i18n::EN = c.en;
    EXPECT_FALSE(app.studio().select(id(c.title))) << c.title;
    EXPECT_EQ(app.toast().text, i18n::trf("toast.card_refused", {{"why", c.why}})) << c.title << " " << c.en;
  }
  i18n::EN = saved;
}

TEST_F(TreeTest, CreatesCardsAndFoldersAtEachPlace) {
  // A card at the top level opens with its rename in the editor's title.
  app.cards().new_node_at({std::nullopt, std::nullopt}, false);
  pass();
  const std::string card = app.save().state().editing_id.value_or("");
  ASSERT_NE(app.session().card(card), nullptr);
  EXPECT_EQ(app.session().card(card)->title, "未命名卡片");
  EXPECT_EQ(app.session().card(card)->parent, std::nullopt);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).renaming, std::make_optional(std::make_pair(card, true)));
  EXPECT_TRUE(app.cards().rename_input()->isVisible());
  EXPECT_TRUE(fs::exists(root / "未命名卡片.md"));
  app.cards().cancel_rename();

  // A folder inside a folded folder: the folder unfolds, the new one is renamed in its row, and
  // the editor keeps its card.
  app.cards().new_node_at({id("卷二"), std::nullopt}, true);
  pass();
  ASSERT_TRUE(tsm_desktop_test::state_of(app.cards()).renaming);
  const std::string folder = tsm_desktop_test::state_of(app.cards()).renaming->first;
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).renaming->second);
  EXPECT_EQ(app.session().card(folder)->parent, std::optional<std::string>(id("卷二")));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(id("卷二")), 0U);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(card));
  EXPECT_TRUE(fs::is_directory(root / "卷二" / "未命名文件夹"));
  QWidget* row = find(QString::fromStdString(row_id("未命名文件夹")));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(rename_input_over(row));
  app.cards().cancel_rename();

  // Right after a node, in the node's folder; and the keys' new card in the edited card's folder.
  app.cards().new_node_at({std::nullopt, id("乙")}, false);
  const std::string after = app.save().state().editing_id.value_or("");
  std::size_t at_yi = 0;
  for (std::size_t i = 0; i < app.session().state().list.size(); ++i) {
    if (app.session().state().list[i].id == id("乙")) at_yi = i;
  }
  EXPECT_EQ(app.session().state().list.at(at_yi + 1).id, after);
  app.cards().cancel_rename();

  // A refusal of the project says what could not be made.
  app.cards().new_node_at({id("甲"), std::nullopt}, false);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(after));
  ASSERT_TRUE(app.toast().text);
  EXPECT_NE(app.toast().text->find("卡片"), std::string::npos) << *app.toast().text;
}

TEST_F(TreeTest, RenameCommitCancelClashAndRefusals) {
  const std::string yi = id("乙");
  auto rename_to = [&](const std::string& node, const std::string& text) {
    app.cards().start_rename(node, false);
    pass();
    app.cards().rename_input()->set_text(text);
  };

  // Enter commits once; the focus loss that follows finds nothing pending.
  rename_to(yi, "乙之二");
  ASSERT_TRUE(rename_line()->isVisible());
  QTest::keyClick(rename_line(), Qt::Key_Return);
  pass();
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).renaming);
  EXPECT_TRUE(fs::exists(root / "卷一" / "乙之二.md"));
  EXPECT_EQ(app.session().card(yi)->title, "乙之二");
  EXPECT_EQ(app.toast().text, std::optional<std::string>("已改名"));
  app.cards().commit_rename();

  // Escape drops the rename; the same name with spaces around writes nothing.
  rename_to(yi, "不要这个");
  close_topmost(app);
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).renaming);
  EXPECT_EQ(app.session().card(yi)->title, "乙之二");
  app.dismiss_toast();
  rename_to(yi, "  乙之二 ");
  app.cards().commit_rename();
  EXPECT_EQ(app.toast().text, std::nullopt);

  // A name a sibling has: the project picks a free file name, the node keeps the title.
  rename_to(yi, "丙");
  app.cards().commit_rename();
  EXPECT_TRUE(fs::exists(root / "卷一" / "丙.md"));
  EXPECT_EQ(disk(root / "卷一" / "丙.md"), "丙的正文\n");
  EXPECT_FALSE(fs::exists(root / "卷一" / "乙之二.md"));

  // Refusals: an empty name, and a rename the project cannot carry out (the file went away).
  const std::string before = app.session().card(yi)->title;
  rename_to(yi, "   ");
  app.cards().commit_rename();
  EXPECT_EQ(app.toast().text, std::optional<std::string>(std::string(i18n::tr("toast.rename_empty_rejected"))));
  // The file goes only once the rename is typed, with no turn of the event loop before the commit:
  // otherwise the folder watch may see it gone first and drop the card, so there is nothing left
  // to rename.
  rename_to(yi, "另一个名字");
  fs::remove(*app.session().project()->node_abs_path(yi));
  app.cards().commit_rename();
  ASSERT_TRUE(app.toast().text);
  EXPECT_EQ(app.toast().text->rfind("改名失败", 0), 0U) << *app.toast().text;
  EXPECT_EQ(app.session().card(yi)->title, before);

  // The project itself: only the title changes in project.yaml.
  rename_to(std::string(kRootId), "新书名");
  EXPECT_TRUE(rename_input_over(find("tree-root-row")));
  app.cards().commit_rename();
  EXPECT_EQ(app.session().project()->title(), "新书名");
  auto meta = tessomar_project::read_meta(root);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->title, "新书名");
}

TEST_F(TreeTest, ARenameThatMovedTheFileButWasNotRecordedReloadsAndSaysSo) {
  const std::string yi = id("乙");
  ASSERT_TRUE(app.studio().select(yi));
  const fs::path tree_yaml = root / ".tessomar" / "tree.yaml";
  tsm_test::write_file(tree_yaml, disk(tree_yaml) + "# 别处改过\n");
  app.cards().start_rename(yi, false);
  app.cards().rename_input()->set_text("乙新");
  app.cards().commit_rename();
  ASSERT_TRUE(app.toast().text);
  EXPECT_NE(app.toast().text->find("没记下来"), std::string::npos) << *app.toast().text;
  EXPECT_TRUE(fs::exists(root / "卷一" / "乙新.md"));
  // The list and the editor follow the file where it is now: a save lands there.
  EXPECT_EQ(app.session().card(yi)->title, "乙新");
  app.editor()->replace_all_as_one_edit("乙新的正文\n");
  EXPECT_TRUE(app.save().ensure_saved());
  EXPECT_EQ(disk(root / "卷一" / "乙新.md"), "乙新的正文\n");
  EXPECT_FALSE(fs::exists(root / "卷一" / "乙.md"));
}

}  // namespace tsm_tree_test
