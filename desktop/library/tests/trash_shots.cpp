// Writes PNG pictures of the trash and the project menus: the trash page with both lists, the
// sidebar trash's pop-over, the purge confirmation, the project menu on the projects page, the
// project settings dialog, the move-to-trash confirmation and a batch receipt, in both languages at
// the large and the smallest window size.
// Not a test; run by hand:
//   trash_shots <output folder>
// It runs offscreen on a temporary data root with one real project open; the rest is set directly.

#include <QTest>

#include <string>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/library/library.h"
#include "desktop/main/main_window.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "workspace/location.h"
#include "workspace/templates.h"

using namespace tessomar_desktop;

// Opens one window on one real project and walks it through the same series of screens for each
// pair of window size and language. Each step puts the window into a state, saves it under a name
// built from language, size and screen, and then undoes that state so it does not show up in the
// next picture. Wrong arguments end with 2, a project that cannot be created or opened in time
// with 1, and a finished walk with 0.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Comes before the window, because Qt needs its application object before any widget and nothing
  // else here creates one.
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tsm_desktop_test::no_prefs);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1100, 760));
  auto made = tessomar_workspace::create_project_unique(tessomar_workspace::location::projects_dir(), "雾中灯塔", "blank");
  if (!made) return 1;
  app.session().open_project_async(made->string(), AfterOpen::stay());
  // Opening runs in the background, so the event loop is kept turning for up to 20 seconds until
  // the project is there.
  if (!QTest::qWaitFor([&] { return app.session().project() != nullptr; }, 20000)) return 1;
  const std::string root = made->string();

  // These paths are only displayed: the purge asked for below is cancelled, so nothing tries to
  // delete them.
  tsm_desktop_test::state_of(app.library()).trash.projects = {{"/t/1-长河.tsm", "长河", 0}, {"/t/2-旧稿.tsm", "旧稿：一个名字特别长、长到要在行里截断的项目，好看看省略号", 0}};
  tsm_desktop_test::state_of(app.cards()).trash.cards = {{0, "1700000000000-开篇.md", "开篇"}, {0, "1700000000001-第二章", "第二章"},
                     {0, "1700000000002-人物表.md", "人物表"}, {0, "1700000000003-废稿.md", "废稿"},
                     {0, "1700000000004-草图.md", "草图"}, {0, "1700000000005-备忘.md", "备忘"}};
  // The row carries the open project's real root, the same path the project menu and the dialogs
  // below are given.
  ProjectMeta row;
  row.root = root;
  row.title = "雾中灯塔";
  tsm_desktop_test::state_of(app.library()).rows = {row};

  for (const QSize size : {QSize(1240, 820), QSize(720, 480)}) {
    window.resize(size);
    for (bool en : {false, true}) {
      i18n::EN = en;
      // Needed after each change of EN, so that widgets already built take on the new language.
      app.relabel_for_language();
      // At 720 wide in English the tag is en-small, giving en-small-trash-page.png; at 1240 in
      // Chinese it is just zh.
      const QString tag = QString(en ? "en" : "zh") + (size.width() < 1000 ? "-small" : "");
      auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + tag + "-" + name + ".png"); };
      app.shell().show(Screen::trash);
      shoot("trash-page");
      app.library().ask_purge(trash_scope::OneProject{"/t/1-长河.tsm", "长河"});
      shoot("trash-purge");
      app.library().cancel_purge();

      app.shell().show(Screen::studio);
      tsm_desktop_test::state_of(app.cards()).trash_open = true;
      // Without an entry the pop-over belongs to the trash as a whole; the second call names one
      // card and shows the menu for that item.
      app.library().open_trash_menu(std::nullopt, 120, 600);
      shoot("trash-menu");
      app.library().close_trash_menu();
      app.library().open_trash_menu(TrashMenuEntry{root, "1700000000000-开篇.md", "开篇"}, 120, 640);
      shoot("trash-item-menu");
      app.library().close_trash_menu();

      app.shell().show(Screen::projects);
      app.shell().open_project_menu(root, 420, 300);
      shoot("project-menu");
      app.library().close_project_menu();

      // The two inputs hold their text apart from the form, so it is set here as well as the form
      // state below.
      app.library().psettings_title_input()->set_text("雾中灯塔");
      app.library().psettings_author_input()->set_text("林岚");
      tsm_desktop_test::state_of(app.library()).project_settings_form = ProjectSettingsForm{root, "id", tessomar_common::CardFormat::txt};
      shoot("project-settings");
      tsm_desktop_test::state_of(app.library()).project_settings_form.reset();

      tsm_desktop_test::state_of(app.library()).delete_project_confirm = ProjectDeleteConfirm{root, "雾中灯塔"};
      shoot("project-delete");
      tsm_desktop_test::state_of(app.library()).delete_project_confirm.reset();

      tsm_desktop_test::state_of(app.library()).batch_selected = {root};
      // One outcome without an error and one with an error, so the receipt shows both kinds of
      // row.
      tsm_desktop_test::state_of(app.library()).batch_receipt = BatchReceipt{{{"/p/a", "长河", "/p/a", std::nullopt},
                                                {root, "雾中灯塔", root, "项目根是符号链接·为防误删其指向的项目·拒绝删除"}}};
      shoot("batch-receipt");
      tsm_desktop_test::state_of(app.library()).batch_receipt.reset();
      // Left in place, the selection would carry over to the projects page of the next pass.
      tsm_desktop_test::state_of(app.library()).batch_selected.clear();
    }
  }
  return 0;
}
