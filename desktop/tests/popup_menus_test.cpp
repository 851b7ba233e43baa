// The window's popup menus: placement, rows, marks, scrim and choices.

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/popup_menu.h"
#include "desktop/components/text.h"
#include "desktop/export/exports.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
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
  EXPECT_EQ(menu_place(790, 100, 180, menu_height(5), 800, 600), (MenuPlace{612, 100}));
  EXPECT_EQ(menu_place(100, 580, 180, menu_height(5), 800, 600), (MenuPlace{100, 407}));
  EXPECT_EQ(menu_place(-20, -5, 180, menu_height(5), 800, 600), (MenuPlace{8, 8}));
  EXPECT_EQ(menu_height(library::offered_sorts(true).size()), 80);
  EXPECT_EQ(menu_height(library::offered_sorts(false).size()), 115);
}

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
  void pass() {
    root.pass(app);
    QApplication::processEvents();
  }
  QStringList marked(const char* menu) {
    QStringList out;
    for (QWidget* row : window.findChild<QWidget*>(menu)->findChildren<QWidget*>(QRegularExpression("^mi-"))) {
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
  const QPoint at = box->mapTo(&window, QPoint(0, 0));
  EXPECT_LE(at.x(), 800 - 180 - 8);
  EXPECT_LE(at.y(), 600 - 185 - 8);

  QTest::mousePress(window.findChild<QWidget*>("status-scrim"), Qt::LeftButton, {}, QPoint(2, 2));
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
  QWidget* by_name = window.findChild<QWidget*>(QString("mi-") + ui::trq(("catalog.sort_name")));
  ASSERT_NE(by_name, nullptr);
  QTest::mouseClick(by_name, Qt::LeftButton);
  EXPECT_EQ(app.library().state().browser.sort, ProjectSort::name);
  EXPECT_FALSE(app.shell().menus().open);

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

}  // namespace
}  // namespace tessomar_desktop
