// The card menu's items per kind of node and state, its keys, its drawing in both languages, and
// the multi-selection that feeds its first item.

#include <QLabel>

#include "desktop/cards/card_menu.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/tests/card_ops_fixture.h"
#include "desktop/components/text.h"
#include "desktop/library/library.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"

namespace tsm_tree_test {

namespace {

using A = NodeAction;
using Items = std::vector<NodeAction>;

}  // namespace

TEST_F(CardOpsTest, MenuItemsPerKindAndState) {
  struct Case {
    std::string what;
    std::function<std::string()> node;  // after setting up the state
    Items items;
  };
  const Case cases[] = {
      {"a top-level card",
       [&] { return id("甲"); },
       {A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::CopyPath, A::CopyRelPath, A::ExportHere, A::Split, A::RefCard,
        A::Status, A::MoveDown, A::SortByName, A::SortByTime, A::Rename, A::Delete}},
      {"a nested card under a folder, open in the editor, is not its own reference card",
       [&] { return id("丙"); },
       {A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::CopyPath, A::CopyRelPath, A::ExportHere, A::Split,
        A::Status, A::MoveUp, A::MoveDown, A::Promote, A::SortByName, A::SortByTime, A::Rename, A::Delete}},
      {"a folder after a folder",
       [&] { return id("卷二"); },
       {A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::CopyPath, A::CopyRelPath, A::ExportHere,
        A::SetAsWork, A::Merge, A::MoveUp, A::Demote, A::Rename, A::Delete}},
      {"the project",
       [&] { return std::string(kRootId); },
       {A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::CopyPath, A::CopyRelPath, A::ExportHere,
        A::SetAsWork, A::SortByName, A::SortByTime, A::Rename, A::ProjectSettings}},
      {"a filtered tree drops moves and sorts",
       [&] {
         app.cards().set_tree_filters("丙", std::nullopt);
         return id("丙");
       },
       {A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::CopyPath, A::CopyRelPath, A::ExportHere, A::Split,
        A::Status, A::Rename, A::Delete}},
      {"a selection of two offers its merge first",
       [&] {
         tsm_desktop_test::state_of(app.cards()).multi_selected_ids = {id("乙"), id("丙")};
         return id("丁");
       },
       {A::MergeSelected, A::NewChildCard, A::NewChildFolder, A::RevealInFinder, A::CopyPath, A::CopyRelPath,
        A::ExportHere, A::Split, A::RefCard, A::Status, A::MoveUp, A::MoveDown, A::Promote, A::Rename, A::Delete}},
      {"a node that is gone", [&] { return std::string("没有这一项"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.cards().clear_tree_filters();
    app.cards().clear_multi_select();
    const std::string node = c.node();
    EXPECT_EQ(card_menu::items(app, node), c.items);
    Items keyboard = c.items;
    std::erase(keyboard, A::Status);
    EXPECT_EQ(card_menu::selectable(app, node), keyboard);
  }
}

TEST_F(CardOpsTest, MenuOpensTheReferenceCardAndTheProjectSettings) {
  node_action::run(A::RefCard, app, id("甲"));
  EXPECT_EQ(app.studio().state().ref_card_id, id("甲"));
  node_action::run(A::ProjectSettings, app, std::string(kRootId));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.library().state().project_settings_form.has_value(); }, 20000));
  EXPECT_EQ(app.library().state().project_settings_form->path, app.session().state().project_path);
}

TEST_F(CardOpsTest, MenuKeysWrapAndSkipTheStatusRow) {
  app.shell().open_card_menu(id("甲"), 100, 100);
  const Items list = card_menu::selectable(app, id("甲"));
  auto highlight = [&] { return app.shell().menus().get<CardMenu>()->cursor; };
  // Enter with nothing highlighted does nothing and keeps the menu.
  EXPECT_TRUE(app.cards().menu_key(TreeKey::enter));
  ASSERT_TRUE(app.shell().menus().is_open<CardMenu>());
  EXPECT_TRUE(app.cards().menu_key(TreeKey::down));
  EXPECT_EQ(highlight(), list.front());
  EXPECT_TRUE(app.cards().menu_key(TreeKey::up));
  EXPECT_EQ(highlight(), list.back()) << "up from the first wraps to the last";
  EXPECT_TRUE(app.cards().menu_key(TreeKey::down));
  EXPECT_EQ(highlight(), list.front()) << "down from the last wraps to the first";
  for (std::size_t i = 1; i < list.size(); ++i) app.cards().menu_key(TreeKey::down);
  EXPECT_EQ(highlight(), A::Delete);
  EXPECT_FALSE(app.cards().menu_key(TreeKey::left)) << "other keys go on to the bindings";
  // Enter runs the highlighted item after closing the menu.
  EXPECT_TRUE(app.cards().menu_key(TreeKey::enter));
  EXPECT_FALSE(app.shell().menus().is_open<CardMenu>());
  EXPECT_EQ(trash_names(), std::vector<std::string>{"甲"});
  EXPECT_FALSE(app.cards().menu_key(TreeKey::down)) << "no menu, no keys";
}

TEST_F(CardOpsTest, MenuDrawsItsItemsAndRunsAClick) {
  // Opened at the bottom-right corner, the menu is pushed back inside the window.
  app.shell().open_card_menu(id("乙"), 1240, 820);
  pass();
  QWidget* box = find("card-menu");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->x(), 1240 - 288);
  EXPECT_GE(box->y(), 8);
  EXPECT_NE(find("status-dot-草稿"), nullptr);
  QWidget* rename = find("mi-" + ui::trq("action.rename"));
  ASSERT_NE(rename, nullptr);
  // A click on the status dot of the card's own status changes nothing but closes the menu.
  QTest::mouseClick(find("status-dot-草稿"), Qt::LeftButton);
  pass();
  EXPECT_FALSE(app.shell().menus().is_open<CardMenu>());
  EXPECT_FALSE(app.session().card(id("乙"))->status);

  app.shell().open_card_menu(id("乙"), 200, 200);
  pass();
  QTest::mouseClick(find("mi-" + ui::trq("action.promote")), Qt::LeftButton);
  pass();
  EXPECT_FALSE(app.shell().menus().is_open<CardMenu>());
  EXPECT_EQ(app.session().card(id("乙"))->parent, std::nullopt);

  app.shell().open_card_menu(id("乙"), 200, 200);
  pass();
  // The scrim closes it.
  QTest::mouseClick(find("menu-scrim"), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_FALSE(app.shell().menus().is_open<CardMenu>());
}

// The menu is as wide as its longest row in either language, and stays inside the window.
TEST_F(CardOpsTest, MenuFitsItsRowsInBothLanguagesAndStaysInTheWindow) {
  struct Case {
    bool english;
    int window_width;
  };
  // The narrow window is narrower than the English menu would be.
  for (const Case c : {Case{false, 1240}, Case{true, 1240}, Case{true, 300}}) {
    i18n::EN = c.english;
    window.resize(c.window_width, 820);
    app.shell().open_card_menu(id("卷一"), 1240, 400);
    pass();
    QWidget* box = find("card-menu");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(window.root().rect().contains(box->geometry())) << c.english << " " << c.window_width;
    QWidget* sort = find("mi-" + ui::trq("action.sort_by_time"));
    ASSERT_NE(sort, nullptr);
    if (window.root().width() >= 1240) {
      bool whole = false;
      for (QLabel* label : sort->findChildren<QLabel*>()) whole = whole || label->text() == ui::trq("action.sort_by_time");
      EXPECT_TRUE(whole) << c.english;
    }
    // The English menu's glyphs are no Chinese characters.
    if (c.english) {
      for (QLabel* label : box->findChildren<QLabel*>()) {
        for (const QChar ch : label->text()) EXPECT_FALSE(ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF) << label->text().toStdString();
      }
    }
    app.shell().close_card_menu();
    pass();
  }
  i18n::EN = false;
}

TEST_F(CardOpsTest, MultiSelectionByCtrlAndShiftClicks) {
  const std::vector<std::string> shown = {id("甲"), id("卷一"), id("乙"), id("丙"), id("卷二"), id("丁")};
  ASSERT_TRUE(app.studio().select(id("甲")));
  using Sel = std::vector<std::string>;

  // Ctrl-click with a card open: the open card first, then the clicked one; again removes it.
  EXPECT_TRUE(app.cards().card_clicked(id("乙"), true, false, shown));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("甲"), id("乙")}));
  EXPECT_TRUE(app.cards().card_clicked(id("乙"), true, false, shown));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("甲")}));

  // Ctrl-click on a folder changes nothing but the anchor; a Shift-click ranges from it, skipping
  // folders, and a second Shift-click from the same anchor replaces the range.
  app.cards().clear_multi_select();
  EXPECT_TRUE(app.cards().card_clicked(id("卷一"), true, false, shown));
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).multi_selected_ids.empty());
  EXPECT_TRUE(app.cards().card_clicked(id("丁"), false, true, shown));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("乙"), id("丙"), id("丁")}));
  EXPECT_TRUE(app.cards().card_clicked(id("乙"), false, true, shown));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("乙")}));

  // A plain click sets the anchor and leaves the click to the caller, which empties the selection.
  EXPECT_FALSE(app.cards().card_clicked(id("丙"), false, false, shown));
  app.cards().clear_multi_select();
  EXPECT_TRUE(app.cards().card_clicked(id("甲"), false, true, shown));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("甲"), id("乙"), id("丙")}));

  // The anchor hidden: only the clicked card is added.
  app.cards().clear_multi_select();
  EXPECT_FALSE(app.cards().card_clicked(id("丁"), false, false, shown));
  app.cards().clear_multi_select();
  EXPECT_TRUE(app.cards().card_clicked(id("甲"), false, true, {id("甲"), id("卷一"), id("卷二")}));
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("甲")}));

  // A Shift-click on a card not shown, with nothing selected, is an ordinary click.
  tsm_desktop_test::state_of(app.cards()).range_anchor.reset();
  app.cards().clear_multi_select();
  EXPECT_FALSE(app.cards().card_clicked(id("丙"), false, true, {id("甲")}));

  // In the tree: Ctrl-clicks mark the rows and bring up the multi-select bar.
  tsm_desktop_test::state_of(app.cards()).range_anchor.reset();
  tsm_desktop_test::state_of(app.cards()).collapsed_ids.clear();
  pass();
  click_row("乙");
  QWidget* row = find(QString::fromStdString(row_id("丙")));
  QTest::mouseClick(row, Qt::LeftButton, Qt::ControlModifier, QPoint(row->width() / 2, row->height() / 2));
  pass();
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).multi_selected_ids, (Sel{id("乙"), id("丙")}));
  ASSERT_NE(find("cardbar"), nullptr);
  EXPECT_TRUE(find("cardbar")->isVisible());
  EXPECT_TRUE(find("cardbar-combine")->isEnabled());
  QTest::mouseClick(find("cardbar-clear"), Qt::LeftButton);
  pass();
  EXPECT_TRUE(tsm_desktop_test::state_of(app.cards()).multi_selected_ids.empty());
  EXPECT_FALSE(find("cardbar")->isVisible());
}

}  // namespace tsm_tree_test
