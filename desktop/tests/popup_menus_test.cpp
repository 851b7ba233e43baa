// The window's popup menus: placement, rows, marks, scrim and choices.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/elided.h"
#include "desktop/components/popup_menu.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::QtEnv;
using tsm_desktop_test::prefs_from;

TEST(PopupMenus, PlacementAndHeights) {
  // The expected numbers follow from an 8 px margin: x is 800 - 180 - 8 = 612, and for the next
  // case y is 600 - 185 - 8 = 407. The heights here fit 35 px a row plus 10, so five rows give
  // 185, and 80 and 115 stand for two and three rows.
  EXPECT_EQ(menu_place(790, 100, 180, menu_height(5), 800, 600), (MenuPlace{612, 100}));
  EXPECT_EQ(menu_place(100, 580, 180, menu_height(5), 800, 600), (MenuPlace{100, 407}));
  EXPECT_EQ(menu_place(-20, -5, 180, menu_height(5), 800, 600), (MenuPlace{8, 8}));
  EXPECT_EQ(menu_height(library::offered_sorts(true).size()), 80);
  EXPECT_EQ(menu_height(library::offered_sorts(false).size()), 115);
}

// Members are built in declaration order, so env exists before the window and outlives it. app and
// root are references into the window and must stay declared after it.
struct Menus : ::testing::Test {
  QtEnv env;
  MainWindow window{QString("t"), prefs_from({})};
  App& app = window.app();
  RootView& root = window.root();

  Menus() {
    tsm_desktop_test::state_of(app.account()).signed_in = true;
    window.resize(800, 600);
    window.show();
    pass();
  }
  // Opening or closing a menu changes the App's state first. Tests call this before they look at
  // widgets, so that the root view draws that state and pending events are handled.
  void pass() {
    root.pass(app);
    QApplication::processEvents();
  }
  // Returns the labels of the ticked rows, taken from object names of the form "mi-" plus label,
  // with the three-character prefix cut off. The menu must have been drawn before, because the
  // result of findChild is used without a null check.
  QStringList marked(const char* menu) {
    QStringList out;
    for (QWidget* row : window.findChild<QWidget*>(menu)->findChildren<QWidget*>(QRegularExpression("^mi-"))) {
      // The first label found in a row is the one that holds the tick.
      if (row->findChildren<QLabel*>().first()->text() == QStringLiteral("✓")) out << row->objectName().mid(3);
    }
    return out;
  }
};

TEST_F(Menus, StatusMenuMarksTheCurrentStatusAndTheScrimCloses) {
  app.shell().open_status_menu("not-listed", 790, 580);
  pass();
  QWidget* box = window.findChild<QWidget*>("status-menu");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->findChildren<QWidget*>(QRegularExpression("^mi-")).size(), 5);
  // A card that is not listed counts as a draft.
  EXPECT_EQ(marked("status-menu"), QStringList{QString::fromStdString(i18n::status_label("草稿"))});
  // The menu was asked for at 790, 580, too near the corner to fit, so it has to be moved back to
  // at most 612, 407.
  const QPoint at = box->mapTo(&window, QPoint(0, 0));
  EXPECT_LE(at.x(), 800 - 180 - 8);
  EXPECT_LE(at.y(), 600 - 185 - 8);

  QTest::mousePress(window.findChild<QWidget*>("status-scrim"), Qt::LeftButton, {}, QPoint(2, 2));
  // The state closes with the press itself, while the box is checked only after the next pass has
  // drawn that state.
  EXPECT_FALSE(app.shell().menus().open);
  pass();
  EXPECT_FALSE(box->isVisible());

  // Choosing 草稿 for a card without status only closes the menu.
  app.shell().open_status_menu("not-listed", 10, 10);
  pass();
  QWidget* draft = window.findChild<QWidget*>(QString("mi-") + QString::fromStdString(i18n::status_label("草稿")));
  ASSERT_NE(draft, nullptr);
  QTest::mouseClick(draft, Qt::LeftButton);
  EXPECT_FALSE(app.shell().menus().open);
  EXPECT_FALSE(app.toast().text);
}

TEST_F(Menus, SortAndTemplateMenus) {
  app.shell().open_sort_menu(100, 100);
  pass();
  EXPECT_EQ(marked("sort-menu"), QStringList{ui::trq(("catalog.sort_recent"))});
  // Row names contain the translated label, so the lookup must use the same translation as the
  // menu.
  QWidget* by_name = window.findChild<QWidget*>(QString("mi-") + ui::trq(("catalog.sort_name")));
  ASSERT_NE(by_name, nullptr);
  QTest::mouseClick(by_name, Qt::LeftButton);
  EXPECT_EQ(app.library().state().browser.sort, ProjectSort::name);
  EXPECT_FALSE(app.shell().menus().open);

  // No row stands for this template, so the menu must open without a tick rather than fall back to
  // some default.
  tsm_desktop_test::state_of(app.exports()).preview.book_template = "someone-elses-style";
  app.shell().open_paper_tmpl_menu(50, 50);
  pass();
  EXPECT_TRUE(marked("paper-tmpl-menu").isEmpty());
  QWidget* book = window.findChild<QWidget*>(QString("mi-") + ui::trq(("settings.tmpl_book")));
  ASSERT_NE(book, nullptr);
  QTest::mouseClick(book, Qt::LeftButton);
  EXPECT_EQ(app.exports().preview().book_template, "book");
  EXPECT_FALSE(app.shell().menus().open);
}

// A menu is as wide as its widest label asks, at least its own width: every label whole, in a row
// inside the box. Only a window too narrow for it shortens a label, with "…", and the box stays
// 8 px inside the window.
TEST_F(Menus, AMenuIsAsWideAsItsLongestLabel) {
  const QString long_label = QStringLiteral("Stop managing this project with Tessomar and keep its files\u2026");
  const std::vector<MenuRow> rows = {{QStringLiteral("Open"), false, [] {}},
                                     {long_label, false, [] {}, QString(), nullptr, true},
                                     {QStringLiteral("\u5b89\u5168\u5220\u9664\u2026"), false, [] {}}};
  struct Case {
    int window_width;
    bool whole;
  };
  // With the 8 px margin the right edge may reach 792 in the wide window, which leaves room for
  // the long label, but only 292 in the narrow one.
  for (const Case c : {Case{800, true}, Case{300, false}}) {
    SCOPED_TRACE(c.window_width);
    // A window of the menu's own, as narrow as no main window gets.
    QWidget host;
    host.resize(c.window_width, 600);
    host.show();
    PopupMenu menu(&host, "trial", 180, [] {});
    // The menu covers the whole host, and the visible box is a child of it named after the id,
    // "trial-menu".
    menu.setGeometry(host.rect());
    menu.show();
    menu.render(rows, 10, 10, theme::pal(ThemeKind::paper));
    // Lets pending layout work finish, so the sizes measured below are the final ones.
    QApplication::processEvents();
    QWidget* box = host.findChild<QWidget*>("trial-menu");
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->width(), 180);
    EXPECT_LE(box->x() + box->width(), c.window_width - 8);
    for (const MenuRow& r : rows) {
      // The row is named after the full label even when the text shown is shortened, so this
      // lookup works in both windows.
      auto* row = box->findChild<QWidget*>("mi-" + r.label);
      ASSERT_NE(row, nullptr);
      auto* label = row->findChild<ui::ElidedLabel*>();
      ASSERT_NE(label, nullptr);
      SCOPED_TRACE(r.label.toStdString());
      EXPECT_TRUE(box->rect().contains(QRect(row->mapTo(box, QPoint(0, 0)), row->size())));
      // Measures the text actually shown, after any shortening, against the room the label has.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
      if (c.whole || r.label != long_label) {
        EXPECT_EQ(label->text(), r.label);
      } else {
        // The long label ends with "…" itself, so the ending alone would prove nothing; the text
        // must also be shorter than the original.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026)) && label->text().size() < r.label.size()) << label->text().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace tessomar_desktop
