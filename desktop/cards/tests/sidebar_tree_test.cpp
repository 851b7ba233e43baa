// The card tree in the studio sidebar, driven as the author drives it: rows by element id, the
// keyboard cursor, folding, the filters and the fold state across a reopen.

#include "desktop/cards/tests/tree_fixture.h"
#include <QScrollBar>

#include "common/tests/support.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/elided.h"
#include "desktop/frame/frame.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/wall.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

namespace tsm_tree_test {

namespace {

std::vector<std::string> folders_of(const App& app) {
  std::vector<std::string> out;
  for (const Card& c : app.session().state().list) {
    if (c.kind == tessomar_project::NodeKind::folder && tsm_desktop_test::state_of(app.cards()).collapsed_ids.count(c.id)) out.push_back(c.title);
  }
  return out;
}

}  // namespace

TEST_F(TreeTest, RowsInTreeOrderWithIndentAndFold) {
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{row_id("卷一"), row_id("卷二"), row_id("甲")}));
  QWidget* volume = find(QString::fromStdString(row_id("卷一")));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->layout()->contentsMargins().left(), 30);
  EXPECT_EQ(volume->height(), 28);
  EXPECT_NE(volume->findChild<QLabel*>(), nullptr);

  click_row("卷一");
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{row_id("卷一"), row_id("丙"), row_id("乙"), row_id("卷二"), row_id("甲")}));
  QWidget* inner = find(QString::fromStdString(row_id("乙")));
  EXPECT_EQ(inner->layout()->contentsMargins().left(), 70);
  // The folder opened on the wall, and its arrow points down now.
  EXPECT_EQ(app.frame().state().mode, StudioMode::wall);
  EXPECT_EQ(app.wall().state().folder_id, std::optional<std::string>(id("卷一")));
  bool open_arrow = false;
  for (QLabel* l : volume->findChildren<QLabel*>()) open_arrow |= l->text() == "▾";
  EXPECT_TRUE(open_arrow);
  // Every row keeps its hover "⋯" under the row's node id, and the path as its tooltip.
  EXPECT_NE(find(QString::fromStdString("row-dots-" + id("乙"))), nullptr);

  // The project row folds the whole tree away, and back.
  QTest::mouseClick(find("tree-root-row"), Qt::LeftButton);
  pass();
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).tree_folded);
  EXPECT_FALSE(tree()->isVisible());
  QTest::mouseClick(find("tree-root-row"), Qt::LeftButton);
  pass();
  EXPECT_TRUE(tree()->isVisible());
}

// The window's warm-up may still be running when the first project is in: its rows, dressed
// ahead as plain cards, must not take the look of the folders a pass has shown on them.
TEST_F(TreeTest, WarmUpAfterAPassLeavesShownRowsTheirLook) {
  const auto title_role = [this](const char* title) {
    QWidget* row = find(QString::fromStdString(row_id(title)));
    return row != nullptr ? row->findChild<ui::ElidedLabel*>()->property("role").toByteArray().toStdString() : std::string();
  };
  ASSERT_EQ(title_role("卷一"), "tree-title-folder");
  ASSERT_EQ(title_role("甲"), "tree-title-card");
  for (const std::function<void()>& step : window.root().warm_up_steps(app)) step();
  EXPECT_EQ(title_role("卷一"), "tree-title-folder");
  EXPECT_EQ(title_role("甲"), "tree-title-card");
}

TEST_F(TreeTest, KeyboardCursorMovesFoldsAndStopsAtTheEnds) {
  tree()->setFocus();
  struct Step {
    Qt::Key key;
    const char* cursor;
    std::vector<std::string> folded;
  };
  const std::vector<std::string> both{"卷一", "卷二"};
  const Step steps[] = {
      {Qt::Key_Down, "卷一", both},       // from nowhere to the first row
      {Qt::Key_Up, "卷一", both},         // the first row is the end
      {Qt::Key_End, "甲", both},
      {Qt::Key_Down, "甲", both},         // the last row: the trash section is no row
      {Qt::Key_Home, "卷一", both},
      {Qt::Key_Right, "卷一", {"卷二"}},  // unfolds
      {Qt::Key_Right, "卷一", {"卷二"}},  // an open folder stays
      {Qt::Key_Down, "丙", {"卷二"}},     // into the folder
      {Qt::Key_Down, "乙", {"卷二"}},
      {Qt::Key_Left, "卷一", {"卷二"}},   // out to the parent
      {Qt::Key_Left, "卷一", both},       // folds
      {Qt::Key_Left, "卷一", both},       // a folded top-level folder has nowhere to go
      {Qt::Key_Down, "卷二", both},       // past the folded folder's cards
  };
  for (const Step& s : steps) {
    key(s.key);
    EXPECT_EQ(cursor_title(), s.cursor) << s.key;
    EXPECT_EQ(folders_of(app), s.folded) << s.key;
  }
  // The cursor's row is marked and the unfold was stored for the next opening.
  const std::string stored = tessomar_workspace::pref_get("tree_collapsed:" + root.string()).value_or("?");
  EXPECT_NE(stored.find(id("卷一")), std::string::npos);

  // Space opens the cursor's node; Enter starts its rename in the row; with a modifier the tree
  // leaves the key alone.
  key(Qt::Key_End);
  EXPECT_EQ(cursor_title(), "甲");
  key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(cursor_title(), "甲");
  key(Qt::Key_Space);
  EXPECT_EQ(app.save().state().editing_id, std::optional<std::string>(id("甲")));
  EXPECT_EQ(app.frame().state().mode, StudioMode::body);
  key(Qt::Key_Return);
  ASSERT_TRUE(tsm_desktop_test::state_of(app.cards()).renaming);
  EXPECT_EQ(*tsm_desktop_test::state_of(app.cards()).renaming, std::make_pair(id("甲"), false));
  // While a rename is pending the tree's keys do nothing.
  EXPECT_FALSE(app.cards().tree_key(TreeKey::down, false));

  // With the project row folded the moves are swallowed and nothing is targeted.
  app.cards().cancel_rename();
  tsm_desktop_test::state_of(app.cards()).tree_folded = true;
  EXPECT_TRUE(app.cards().tree_key(TreeKey::down, false));
  EXPECT_EQ(cursor_title(), "甲");
  EXPECT_EQ(app.cards().tree_cursor_target(), std::nullopt);
}

TEST_F(TreeTest, FilterByTextAndByStatus) {
  ASSERT_TRUE(app.session().project()->set_status(id("丁"), std::string("定稿")));
  app.session().reload();
  pass();

  app.cards().tree_search_input()->replace_all_as_one_edit("乙");
  pass();
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).tree_query, "乙");
  // A flat list of matches at a card's indent, from inside a folded folder.
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{row_id("乙")}));
  EXPECT_EQ(find(QString::fromStdString(row_id("乙")))->layout()->contentsMargins().left(), 50);
  // Left and right are the bindings' while filtered.
  EXPECT_FALSE(app.cards().tree_key(TreeKey::left, false));

  app.cards().tree_search_input()->replace_all_as_one_edit("没有这样的字");
  pass();
  EXPECT_TRUE(find("tree-empty")->isVisible());
  EXPECT_TRUE(find("tree-clear-empty")->isVisible());
  EXPECT_FALSE(find("trash-node-header")->isVisible());
  QTest::mouseClick(find("tree-clear-empty"), Qt::LeftButton);
  pass();
  EXPECT_EQ(app.cards().tree_search_input()->text(), "");
  EXPECT_FALSE(app.cards().tree_filter_on());
  EXPECT_EQ(shown_rows().size(), 3U);

  // The status chips: one click filters and closes the row; the clear button reads the status.
  QTest::mouseClick(find("tree-filter-toggle"), Qt::LeftButton);
  pass();
  ASSERT_TRUE(find("status-chip-定稿")->isVisible());
  QTest::mouseClick(find("status-chip-定稿"), Qt::LeftButton);
  pass();
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).tree_status_filter, std::optional<std::string>("定稿"));
  EXPECT_FALSE(find("status-chip-定稿")->isVisible());
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{row_id("丁")}));
  auto* clear = find<ui::ClickLabel>("tree-filter-clear");
  ASSERT_TRUE(clear->isVisible());
  EXPECT_TRUE(clear->text().contains(" · "));
  // A status nothing has: the box says so without a button, and the trash section stays.
  app.cards().pick_status_chip(std::string("归档"));
  pass();
  EXPECT_TRUE(find("tree-empty")->isVisible());
  EXPECT_FALSE(find("tree-clear-empty")->isVisible());
  EXPECT_TRUE(find("trash-node-header")->isVisible());
  QTest::mouseClick(clear, Qt::LeftButton);
  pass();
  EXPECT_FALSE(app.cards().tree_filter_on());
}

TEST_F(TreeTest, FilteringKeepsTheAuthorsPlaceAndRevealFindsTheEditedCard) {
  const fs::path long_book = make_book("长书");
  for (int i = 0; i < 60; ++i) tsm_test::write_file(long_book / "卷二" / ("第" + std::to_string(i) + "节.md"), "x\n");
  open_and_wait(long_book.string());
  tsm_desktop_test::state_of(app.cards()).collapsed_ids = data::default_collapsed(app.session().state().list);
  app.cards().toggle_all_folders();  // everything was folded: now everything is open
  pass();
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).collapsed_ids.empty());
  const std::string target = app.session().state().list[30].id;
  app.cards().scroll_tree_to_top_row(target, target);
  pass();
  EXPECT_EQ(app.cards().tree_top_node(), std::optional<std::string>(target));

  app.cards().tree_search_input()->replace_all_as_one_edit("节");
  pass();
  EXPECT_EQ(tree()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).tree_top_before_filter, std::optional<std::string>(target));
  app.cards().tree_search_input()->replace_all_as_one_edit("  ");
  pass();
  EXPECT_EQ(app.cards().tree_top_node(), std::optional<std::string>(target));
  EXPECT_EQ(shown_rows().front(), "leaf-30");

  // Revealing the edited card undoes the filter and unfolds exactly its folders.
  ASSERT_TRUE(app.studio().select(id("丁")));
  app.cards().toggle_all_folders();
  EXPECT_EQ(folders_of(app), (std::vector<std::string>{"卷一", "卷二"}));
  app.cards().set_tree_filters("甲", std::nullopt);
  app.cards().reveal_editing_card();
  pass();
  EXPECT_FALSE(app.cards().tree_filter_on());
  EXPECT_EQ(folders_of(app), (std::vector<std::string>{"卷一"}));
  EXPECT_EQ(cursor_title(), "丁");
  EXPECT_TRUE(app.cards().tree_shows(id("丁")));
}

TEST_F(TreeTest, FoldStateSurvivesAReopen) {
  // The card shown at the next opening sits at the top level, so the open unfolds nothing.
  ASSERT_TRUE(app.studio().select(id("甲")));
  click_row("卷二");
  EXPECT_EQ(folders_of(app), (std::vector<std::string>{"卷一"}));
  const fs::path other = make_book("另一本");
  open_and_wait(other.string());
  open_and_wait(root.string());
  EXPECT_EQ(folders_of(app), (std::vector<std::string>{"卷一"}));
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{row_id("卷一"), row_id("卷二"), row_id("丁"), row_id("甲")}));
}

// What the author did to one project's tree stays with it: the next project opened, and the window
// with none open, start from a tree of their own.
TEST_F(TreeTest, AnotherProjectStartsWithATreeOfItsOwn) {
  ASSERT_TRUE(app.studio().select(id("甲")));
  ASSERT_TRUE(app.studio().select(id("乙")));
  app.cards().click_tree_root();
  ASSERT_TRUE(app.cards().state().tree_folded);
  ASSERT_TRUE(app.cards().card_clicked(id("丁"), true, false, {}));
  tsm_desktop_test::state_of(app.cards()).tree_cursor_id = id("卷一");
  ASSERT_FALSE(app.cards().state().nav.back.empty());

  const fs::path other = make_book("另一本");
  open_and_wait(other.string());
  const CardsState& fresh = app.cards().state();
  EXPECT_FALSE(fresh.tree_folded);
  EXPECT_TRUE(fresh.multi_selected_ids.empty());
  EXPECT_FALSE(fresh.tree_cursor_id);
  EXPECT_TRUE(fresh.nav.back.empty());
  EXPECT_FALSE(shown_rows().empty());

  app.session().unload();
  EXPECT_FALSE(app.cards().state().selected_id);
  EXPECT_TRUE(app.cards().state().collapsed_ids.empty());
  EXPECT_TRUE(app.cards().state().nav.recent_ids.empty());
}

}  // namespace tsm_tree_test
