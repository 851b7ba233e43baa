// Writes PNG pictures of the studio's card tree for a person to look at: folded and unfolded, a
// filter applied and a rename in progress, in both languages. Not a test; run by hand:
//   sidebar_shots <output folder>
// It runs offscreen on a temporary data root with a small project.

#include <QTest>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/location.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

// Exits with 2 on a wrong argument count and with 1 when the project can't be written or opened.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);

  const auto root = tessomar_workspace::location::projects_dir() / "长夜行";
  if (!tessomar_project::Project::write_scaffold(root, "长夜行")) return 1;
  tsm_test::write_file(root / "序章.md", "夜里的车站。\n");
  for (const char* part : {"第一卷 出发", "第二卷 归途"}) {
    std::filesystem::create_directories(root / part / "旧信");
    // Both volumes get the same titles 第1章 to 第4章, so the loops below that match by title hit one
    // card in each volume.
    for (int i = 1; i <= 4; ++i) tsm_test::write_file(root / part / ("第" + std::to_string(i) + "章.md"), "正文\n");
    tsm_test::write_file(root / part / "旧信" / "一封信.md", "信\n");
  }
  tsm_test::write_file(root / "后记.md", "完。\n");

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  for (const Card& c : app.session().state().list) {
    if (c.title == "第2章") (void)app.session().project()->set_status(c.id, std::string("定稿"));
    if (c.title == "第3章") (void)app.session().project()->set_status(c.id, std::string("修改中"));
  }
  // The reload stays behind the loop because it renews the very list the loop walks by reference.
  app.session().reload();

  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, shots.out + "/" + name + ".png"); };

  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString tag = en ? "en" : "zh";
    tsm_desktop_test::state_of(app.cards()).collapsed_ids = data::default_collapsed(app.session().state().list);
    shoot("tree-folded-" + tag);
    tsm_desktop_test::state_of(app.cards()).collapsed_ids.clear();
    for (const Card& c : app.session().state().list) {
      // Folds the 旧信 of both volumes. The cursor is a single id, so the last 第3章 in list order
      // keeps it.
      if (c.title == "旧信") tsm_desktop_test::state_of(app.cards()).collapsed_ids.insert(c.id);
      if (c.title == "第3章") tsm_desktop_test::state_of(app.cards()).tree_cursor_id = c.id;
    }
    shoot("tree-unfolded-" + tag);
    // The text and the status must both match: 章 also fits 序章 and the other chapters, but only the
    // 第2章 cards are 定稿, which leaves two rows. The chips are toggled last because picking a chip
    // closes their row.
    app.cards().tree_search_input()->replace_all_as_one_edit("章");
    app.cards().pick_status_chip(std::string("定稿"));
    app.cards().toggle_status_chips();
    shoot("tree-filtered-" + tag);
    // The filter has to go first, since 第1章 has no row to rename in while only 定稿 cards are
    // listed.
    app.cards().clear_tree_filters();
    for (const Card& c : app.session().state().list) {
      if (c.title == "第1章") app.cards().start_rename(c.id, false);
    }
    shoot("tree-rename-" + tag);
    // Ends the rename so that the next language's folded picture starts without the input.
    app.cards().cancel_rename();
  }
  return 0;
}
