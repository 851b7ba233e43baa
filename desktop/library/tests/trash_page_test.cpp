// The trash page on an offscreen window: its states and row ids, the pagers, the purge
// confirmation's texts and how it closes, restore and purge on temporary data with their toasts
// and failures, the sidebar trash's pop-over per state with its corner clamp, and its rows.

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/elided.h"
#include "desktop/components/page.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/tests/trash_window.h"
#include "desktop/main/escape.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/state_access.h"
#include "workspace/location.h"
#include "workspace/project_trash.h"
#include "workspace/store.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using namespace trash_scope;

// The tests write entries straight into the library's and the cards' state and run pass() before
// they look at widgets. Projects and cards live in two separate lists that the page shows as one,
// so a test of the count or the row ids has to set both.
struct TrashPageTest : tsm_desktop_test::TrashWindow {
  // Entries for display only: nothing is created on disk for them, so tests that really restore or
  // purge take their list from project_trash_list() instead.
  static std::vector<TrashedProject> projects(int n) {
    std::vector<TrashedProject> out;
    for (int i = 0; i < n; ++i) out.push_back({"/trash/" + std::to_string(i), "书" + std::to_string(i), 0});
    return out;
  }
  // The number in the file name grows with i, which keeps the names distinct although the rest is
  // the same: card 1 is "1700000000001-卡.md" with the title "卡1", the pair the confirmation test
  // expects.
  static std::vector<TrashedCard> cards(int n) {
    std::vector<TrashedCard> out;
    for (int i = 0; i < n; ++i) out.push_back({0, std::to_string(1700000000000 + i) + "-卡.md", "卡" + std::to_string(i)});
    return out;
  }
  // Follows both lookups without a null check, so the trash page must have been built by a pass
  // before this is called.
  std::string title() { return find("trash")->findChild<ui::PageHeader*>()->title_label()->text().toStdString(); }
  // The index runs through the projects first and then the cards; the result is null when the page
  // has no such row, which the tests use to prove a row absent.
  QWidget* row(int i) { return find(QString("trash-row-%1").arg(i)); }
};

TEST_F(TrashPageTest, ThePageShowsItsListsWithRowIdsThatNeverRepeat) {
  app.shell().navigate(Screen::trash);
  pass();
  // Nothing in either trash: the count, the empty state and its way back to writing only.
  EXPECT_EQ(title(), "Trash · 0 items");
  EXPECT_TRUE(shown("trash-go-write"));
  EXPECT_FALSE(find("trash-purge-proj"));

  // No project open: stale card entries are neither listed nor counted.
  tsm_desktop_test::state_of(app.library()).trash.projects = projects(3);
  tsm_desktop_test::state_of(app.cards()).trash.cards = cards(2);
  pass();
  EXPECT_EQ(title(), "Trash · 3 items");
  EXPECT_FALSE(find("trash-go-write"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(row(i) && row(i)->isVisible()) << i;
  EXPECT_FALSE(find("trash-purge-card"));
  // Row 3 would be the first card's, right after projects 0 to 2.
  EXPECT_FALSE(row(3));
  EXPECT_FALSE(shown("trash-proj-next"));

  // A project open: its cards follow, numbered on after the projects, five a page.
  open_and_wait(make_book("书"));
  app.shell().navigate(Screen::trash);
  tsm_desktop_test::state_of(app.library()).trash.projects = projects(3);
  tsm_desktop_test::state_of(app.cards()).trash.cards = cards(7);
  pass();
  // 3 projects and 7 cards: the heading counts the whole lists, not the rows on the current page.
  EXPECT_EQ(title(), "Trash · 10 items");
  // Projects take ids 0 to 2, so the first card gets 3, and the first page of five cards ends at
  // 7.
  EXPECT_EQ(find<ui::ElidedLabel>("trash-name-3")->full_text().toStdString(), "卡0");
  for (int i = 3; i < 8; ++i) EXPECT_TRUE(row(i)) << i;
  EXPECT_FALSE(row(8));
  EXPECT_TRUE(shown("trash-card-next"));
  // Page 9 is past the end and is clamped: 7 cards at five a page leave index 1 as the last. Its
  // two rows are cards 5 and 6, with ids 3 + 5 = 8 and 3 + 6 = 9, so the numbering does not start
  // again on a new page.
  app.cards().goto_trash_card_page(9);
  pass();
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards_page, 1u);
  EXPECT_TRUE(row(8) && row(9));
  EXPECT_FALSE(row(3));

  // Five projects fit one page; a sixth brings the pager.
  tsm_desktop_test::state_of(app.library()).trash.projects = projects(5);
  pass();
  EXPECT_FALSE(shown("trash-proj-next"));
  tsm_desktop_test::state_of(app.library()).trash.projects = projects(6);
  pass();
  EXPECT_TRUE(shown("trash-proj-next"));

  tsm_desktop_test::state_of(app.library()).trash.projects.clear();
  // Both lists have to be empty before the way back to writing is offered, as a project is open
  // here and its cards count too.
  tsm_desktop_test::state_of(app.cards()).trash.cards.clear();
  pass();
  click("trash-go-write");
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
}

TEST_F(TrashPageTest, TheConfirmationNamesWhatGoesAndClosesWithoutDeleting) {
  open_and_wait(make_book("书"));
  const std::string root = app.session().project()->root().string();
  app.shell().navigate(Screen::trash);
  tsm_desktop_test::state_of(app.library()).trash.projects = projects(3);
  // With 3 projects ahead of them, the cards get rows 3 and 4, so "trash-rm-one-4" below is card 4
  // - 3 = 1.
  tsm_desktop_test::state_of(app.cards()).trash.cards = cards(2);
  pass();
  struct Case {
    const char* button;
    TrashScope scope;
    const char* heading;
    const char* body;
    const char* confirm;
  };
  const Case cases[] = {
      {"trash-purge-proj", AllProjects{}, "Empty deleted projects?",
       "This permanently deletes 3 items and cannot be undone.", "Empty"},
      {"trash-purge-card", AllCards{root}, "Empty deleted cards?",
       "This permanently deletes 2 items and cannot be undone.", "Empty"},
      {"trash-rm-one-1", OneProject{"/trash/1", "书1"}, "Delete this book permanently?",
       "This permanently deletes “书1” with all its cards and version history, and cannot be undone.", "Delete permanently"},
      {"trash-rm-one-4", OneCard{root, "1700000000001-卡.md", "卡1"}, "Delete permanently?",
       "This permanently deletes “卡1” and cannot be undone.", "Delete permanently"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    click(c.button);
    // Compares the kind of scope as well as its fields, so a button that asked for the wrong list
    // or the wrong entry fails here. It stops the test because the lines below need the box to be
    // open.
    ASSERT_EQ(app.library().state().trash.purge, std::optional<TrashScope>(c.scope));
    EXPECT_TRUE(shown("trash-box"));
    EXPECT_EQ(find<QLabel>("trash-purge-body")->text().toStdString(), c.body);
    EXPECT_EQ(find<QLabel>("trash-purge-confirm")->text().toStdString(), c.confirm);
    bool heading = false;
    // The heading is searched by its text among all labels of the box, and one match is enough.
    for (QLabel* l : find("trash-box")->findChildren<QLabel*>()) heading |= l->text().toStdString() == c.heading;
    EXPECT_TRUE(heading);
    // A click on the box's own text keeps it; the scrim, Cancel and Esc close it.
    click("trash-purge-body");
    EXPECT_TRUE(app.library().state().trash.purge);
    click("trash-purge-scrim");
    EXPECT_FALSE(app.library().state().trash.purge);
  }
  click("trash-purge-proj");
  click("project.delete_cancel", "trash-box");
  EXPECT_FALSE(app.library().state().trash.purge);
  click("trash-purge-proj");
  EXPECT_TRUE(close_topmost(app));
  EXPECT_FALSE(app.library().state().trash.purge);
  // The scope was set and dropped six times by now; the list still holds its three entries, so
  // closing removed none of them.
  EXPECT_EQ(app.library().state().trash.projects.size(), 3u);
}

TEST_F(TrashPageTest, RestoreAndPurgeWorkOnTheTrashAndTellTheirOutcome) {
  const fs::path gone = make_book("旧书");
  const fs::path other = make_book("另一本");
  ASSERT_TRUE(tessomar_workspace::project_trash(gone));
  ASSERT_TRUE(tessomar_workspace::project_trash(other));
  auto listed = tessomar_workspace::project_trash_list();
  ASSERT_TRUE(listed && listed->size() == 2);
  app.shell().navigate(Screen::trash);
  tsm_desktop_test::state_of(app.library()).trash.projects = *listed;
  pass();

  // Restore: back in the library, not opened.
  const std::string restored = app.library().state().trash.projects[1].trash_dir;
  EXPECT_EQ(toast_after([&] { click("trash-restore-1"); }), "Project restored");
  // Which of the two books stands at index 1 is left open, so either folder being back will do.
  EXPECT_TRUE(fs::exists(gone / ".tessomar/project.yaml") || fs::exists(other / ".tessomar/project.yaml"));
  EXPECT_FALSE(app.session().project());
  // The same entry again is gone from the trash: an error toast.
  EXPECT_EQ(toast_after([&] { app.library().restore_project(restored); }).rfind("Restore failed: ", 0), 0u);

  // Purge one project: counted, both pages back to the first.
  tsm_desktop_test::state_of(app.library()).trash.projects_page = 1;
  tsm_desktop_test::state_of(app.cards()).trash.cards_page = 1;
  // Read again from disk: one book was restored, so the other is the single entry left and has row
  // 0.
  tsm_desktop_test::state_of(app.library()).trash.projects = *tessomar_workspace::project_trash_list();
  pass();
  click("trash-rm-one-0");
  EXPECT_EQ(toast_after([&] {
              click("trash-purge-confirm");
              // Checked inside the action, right after the click, so the dialog must close with
              // the click itself and not with the outcome's toast.
              EXPECT_FALSE(app.library().state().trash.purge) << "the dialog goes at once";
            }),
            "Permanently deleted 1 item");
  EXPECT_EQ(app.library().state().trash.projects_page, 0u);
  EXPECT_EQ(tsm_desktop_test::state_of(app.cards()).trash.cards_page, 0u);
  EXPECT_TRUE(tessomar_workspace::project_trash_list()->empty());

  // Failures keep the pages and say why, each with its own words.
  struct Case {
    TrashScope scope;
    const char* prefix;
  };
  // A folder under the projects directory instead of the trash, a card entry named "..", and a
  // project folder this test never makes. Single entries fail with "Delete failed: ", emptying a
  // whole list with "Empty failed: ".
  const Case cases[] = {
      {OneProject{(tessomar_workspace::location::projects_dir() / "另一本").string(), "另一本"}, "Delete failed: "},
      {OneCard{other.string(), "..", ".."}, "Delete failed: "},
      {AllCards{(tessomar_workspace::location::projects_dir() / "none").string()}, "Empty failed: "},
  };
  for (const Case& c : cases) {
    // Starting from page 1 shows the difference from a successful purge, which would set it to 0.
    tsm_desktop_test::state_of(app.library()).trash.projects_page = 1;
    app.library().ask_purge(c.scope);
    // rfind with position 0 can match only at the very start, so 0 means the toast begins with the
    // prefix; the reason after it is left unchecked.
    EXPECT_EQ(toast_after([&] { app.library().confirm_purge(); }).rfind(c.prefix, 0), 0u) << app.toast().text.value_or("");
    EXPECT_EQ(app.library().state().trash.projects_page, 1u);
  }
}

TEST_F(TrashPageTest, TheTrashPopOverOffersWhatFitsAndStaysInsideTheWindow) {
  // Collects the ids of the menu's rows without their "mi-" prefix, so "mi-Expand" gives "Expand".
  // A missing or hidden box gives an empty list.
  const auto rows = [&] {
    std::vector<std::string> out;
    QWidget* box = find("trash-menu");
    if (!box || !box->isVisible()) return out;
    for (QWidget* w : box->findChildren<QWidget*>()) {
      if (w->objectName().startsWith("mi-")) out.push_back(w->objectName().mid(3).toStdString());
    }
    return out;
  };
  // No project: only expanding.
  app.library().open_trash_menu(std::nullopt, 20, 20);
  pass();
  EXPECT_EQ(rows(), std::vector<std::string>{"Expand"});
  app.library().close_trash_menu();

  open_and_wait(make_book("书"));
  const std::string root = app.session().project()->root().string();
  tsm_desktop_test::state_of(app.cards()).trash.cards = cards(2);
  tsm_desktop_test::state_of(app.cards()).trash_open = true;
  app.library().open_trash_menu(std::nullopt, 1090, 790);
  pass();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Collapse", "Empty trash (2 items)"}));
  // Bottom-right: pulled back 8 px inside the 1100 × 800 window.
  EXPECT_EQ(find("trash-menu")->pos(), QPoint(1100 - 240 - 8, 800 - (35 * 2 + 10) - 8));

  // The items: collapsing is saved for the project; emptying asks first.
  app.library().trash_menu_toggle_node();
  EXPECT_FALSE(tsm_desktop_test::state_of(app.cards()).trash_open);
  // The preference is keyed by the project's root, and "0" stands for collapsed.
  EXPECT_EQ(tessomar_workspace::pref_get("tree_trash_open:" + session::root_key(app.session().project()->root())), "0");
  app.library().open_trash_menu(std::nullopt, 2, 3);
  app.library().trash_menu_purge_cards();
  // Emptying only sets the scope for the open project's cards; nothing is deleted until the purge
  // is confirmed.
  EXPECT_EQ(app.library().state().trash.purge, std::optional<TrashScope>(AllCards{root}));
  EXPECT_FALSE(app.shell().menus().is_open<TrashMenu>());

  // An open dialog keeps the pop-over closed.
  app.library().open_trash_menu(std::nullopt, 2, 3);
  EXPECT_FALSE(app.shell().menus().is_open<TrashMenu>());
  // The dialog has to go first, or the next pop-over would be refused like the one above.
  app.library().cancel_purge();

  app.library().open_trash_menu(TrashMenuEntry{root, "1700000000000-卡.md", "卡0"}, 2, 3);
  pass();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Restore", "Delete permanently", "Show in File Manager"}));
  // The same 8 px margin holds at the top left: (2, 3) is pushed in to (8, 8).
  EXPECT_EQ(find("trash-menu")->pos(), QPoint(8, 8));
  app.library().trash_menu_purge_entry();
  EXPECT_EQ(app.library().state().trash.purge, std::optional<TrashScope>(OneCard{root, "1700000000000-卡.md", "卡0"}));
  app.library().cancel_purge();

  // An entry of another project: only the scrim, and a press on it closes.
  app.library().open_trash_menu(TrashMenuEntry{"/elsewhere", "1700000000000-卡.md", "卡0"}, 2, 3);
  pass();
  // The menu still counts as open without its box, so the scrim must be there to take the press
  // that ends it.
  EXPECT_TRUE(shown("trash-menu-scrim"));
  EXPECT_FALSE(shown("trash-menu"));
  QTest::mousePress(find("trash-menu-scrim"), Qt::LeftButton, {}, QPoint(50, 50));
  pass();
  EXPECT_FALSE(app.shell().menus().is_open<TrashMenu>());
}

// The rows of the sidebar's trash show whole, inside the window, from the pass that opens it.
TEST_F(TrashPageTest, TheSidebarTrashShowsEveryRowWhole) {
  open_and_wait(make_book("\u4e66"));
  app.shell().navigate(Screen::studio);
  tsm_desktop_test::state_of(app.cards()).trash.cards = cards(3);
  tsm_desktop_test::state_of(app.cards()).trash_open = true;
  pass();
  auto* list = find<QScrollArea>("trash-items");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  // The list's bottom edge in window coordinates: a list reaching below the window would hide rows
  // that still lie inside its own viewport.
  EXPECT_LE(list->mapTo(&window, QPoint(0, list->height())).y(), window.height());
  const QRect view = list->viewport()->rect();
  for (int i = 0; i < 3; ++i) {
    QWidget* item = find(QString("trash-item%1").arg(i));
    ASSERT_NE(item, nullptr) << i;
    // The row's rectangle in the viewport's coordinates, so contains() holds only if no edge is
    // clipped. A 30 px row starting at 80 in a 100 px viewport would fail and be reported as cut
    // to 20 of 30 px.
    const QRect at(item->mapTo(list->viewport(), QPoint(0, 0)), item->size());
    EXPECT_TRUE(view.contains(at)) << i << ": the row is cut to " << (view & at).height() << " of " << at.height() << " px";
  }
}

}  // namespace
}  // namespace tessomar_desktop
