// Writes PNG pictures of the card operations for a person to look at: the card menu, a card
// dragged over the tree, a multi-selection with its bar, and the split picker, in both languages.
// Not a test; run by hand:
//   card_ops_shots <output folder>
// It runs offscreen on a temporary data root with a small project.

#include <QTest>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/main/main_window.h"
#include "desktop/components/menu_trigger.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "desktop/cards/card_tree.h"
#include "project/project.h"
#include "workspace/location.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

// Builds a small project on disk, opens it in a real window and runs one series of scenes twice,
// first in Chinese and then in English. Each scene sets up menu, drag, selection or overlay state
// through the app, saves a picture of the window and then takes that state away, because both
// rounds share the same window. The exit code is 2 for a wrong argument count, 1 when the project
// cannot be written or opened, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);

  const auto root = tessomar_workspace::location::projects_dir() / "长夜行";
  if (!tessomar_project::Project::write_scaffold(root, "长夜行")) return 1;
  tsm_test::write_file(root / "序章.md", "夜里的车站。\n\n灯一盏一盏灭了。\n");
  for (const char* part : {"第一卷 出发", "第二卷 归途"}) {
    std::filesystem::create_directories(root / part);
    for (int i = 1; i <= 4; ++i) tsm_test::write_file(root / part / ("第" + std::to_string(i) + "章.md"), "正文\n");
  }
  tsm_test::write_file(root / "后记.md", "完。\n");

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  // Both volumes hold 第1章 to 第4章, so a chapter has to be asked for with its volume's title;
  // without one the first match in list order wins. No match gives an empty string.
  auto id = [&](std::string_view title, std::string_view parent_title = {}) {
    for (const Card& c : app.session().state().list) {
      if (c.title != title) continue;
      const Card* parent = c.parent ? app.session().card(*c.parent) : nullptr;
      if (parent_title.empty() || (parent && parent->title == parent_title)) return c.id;
    }
    return std::string();
  };
  (void)app.session().project()->set_status(id("第2章", "第一卷 出发"), std::string("定稿"));
  // The status was set on the project itself, so the session reads it again before the window is
  // drawn.
  app.session().reload();
  tsm_desktop_test::state_of(app.cards()).collapsed_ids = {id("第二卷 归途")};

  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, shots.out + "/" + name + ".png"); };
  auto* tree = window.findChild<CardTreeList*>("file-tree");

  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString tag = en ? "en" : "zh";

    (void)app.studio().select(id("第2章", "第一卷 出发"));
    app.shell().open_card_menu(id("第2章", "第一卷 出发"), 150, 190);
    shoot("card-menu-" + tag);
    app.shell().close_card_menu();

    // A card held over the second volume's row, about to go into it.
    tree->set_dragging(true);
    app.cards().set_drop_target(id("第二卷 归途"), DropSpot::into);
    ui::DragGhost ghost(QString::fromStdString("后记"), &window);
    window.root().pass(app);
    for (QWidget* row : tree->viewport()->findChildren<QWidget*>()) {
      // The first volume is open above the collapsed second one, so the limit of 150 passes over a
      // folder row near the top.
      if (row->objectName().startsWith("folder-") && row->isVisible() && row->geometry().y() > 150) {
        // The ghost is a child of the window, so the point inside the row is turned into window
        // coordinates.
        ghost.move(row->mapTo(&window, QPoint(90, 16)));
        break;
      }
    }
    ghost.show();
    ghost.raise();
    shoot("drag-" + tag);
    ghost.hide();
    app.cards().set_drop_target(id("第二卷 归途"), DropSpot::before);
    shoot("drag-before-" + tag);
    tree->set_dragging(false);
    // Cleared by hand so that no drop mark stays in the pictures that follow.
    tsm_desktop_test::state_of(app.cards()).drop_target.reset();

    // Taken once, so both clicks are given the same order of rows.
    const std::vector<std::string> shown = tree->shown_ids();
    (void)app.cards().card_clicked(id("第1章", "第一卷 出发"), false, false, shown);
    (void)app.cards().card_clicked(id("第3章", "第一卷 出发"), false, true, shown);
    shoot("multi-select-" + tag);
    app.shell().open_card_menu(id("第3章", "第一卷 出发"), 300, 300);
    shoot("multi-select-menu-" + tag);
    app.shell().close_card_menu();
    app.cards().clear_multi_select();

    app.cards().open_split_picker(id("序章"));
    shoot("split-picker-" + tag);
    app.frame().close_overlay();
  }
  return 0;
}
