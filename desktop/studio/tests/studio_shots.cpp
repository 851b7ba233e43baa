// Writes PNG pictures of the studio frame for a person to look at: each mode, the project switcher,
// an overlay and the new-project dialog, in both languages and two themes. Not a test; run by hand:
//   studio_shots <output folder>
// It runs offscreen on a temporary data root with two small projects.

#include <QTest>

#include <algorithm>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/library/library.h"
#include "desktop/main/main_window.h"
#include "desktop/palette/overlays.h"
#include "desktop/palette/palette.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/store.h"
#include "workspace/templates.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  const auto dir = tessomar_workspace::location::projects_dir();
  auto book = tessomar_workspace::create_project_unique(dir, "长夜行", "book");
  auto notes = tessomar_workspace::create_project_unique(dir, "卡片盒", "cardbox");
  if (!book || !notes) return 1;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820), true);
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };

  app.session().open_project_async(book->string(), AfterOpen::studio());
  if (!QTest::qWaitFor([&] { return app.session().project() != nullptr && !app.session().state().opening_path; }, 30000)) return 1;
  app.library().refresh();
  if (!QTest::qWaitFor([&] { return !app.library().state().rows_loading; }, 30000)) return 1;

  for (ThemeKind theme : {ThemeKind::paper, ThemeKind::night}) {
    app.shell().set_theme(theme);
    for (bool en : {false, true}) {
      app.shell().set_lang(en);
      const QString tag = QString(en ? "en" : "zh") + "-" + (theme == ThemeKind::paper ? "paper" : "night");
      for (StudioMode mode : {StudioMode::wall, StudioMode::body, StudioMode::stitch}) {
        if (app.shell().state().screen != Screen::studio) app.shell().navigate(Screen::studio);
        app.frame().set_mode(mode);
        shoot(QString("studio-mode%1-").arg(static_cast<int>(mode)) + tag);
      }
      // A folder's wall and a rename started from its title in the header, at the usual size and
      // at the window's smallest.
      const auto& list = app.session().state().list;
      const auto folder = std::find_if(list.begin(), list.end(), [](const Card& c) { return c.kind == tessomar_project::NodeKind::folder; });
      if (theme == ThemeKind::paper && folder != list.end()) {
        for (const QSize size : {QSize(1240, 820), QSize(900, 600), QSize(kWindowMinWidth, kWindowMinHeight)}) {
          window.resize(size);
          const QString sized = size.height() == kWindowMinHeight ? "-min" : size.height() < 820 ? "-mid" : "";
          tsm_desktop_test::state_of(app.cards()).selected_id = folder->id;
          app.frame().set_mode(StudioMode::wall);
          shoot("studio-wall-folder-" + tag + sized);
          app.cards().start_rename(folder->id, true);
          shoot("studio-wall-rename-" + tag + sized);
          app.cards().cancel_rename();
          // The other views that share the header: the folder stitched, and a card of it open.
          app.exports().scope_book_to(folder->id);
          app.frame().set_mode(StudioMode::stitch);
          shoot("studio-stitch-folder-" + tag + sized);
          app.exports().scope_book_to(std::nullopt);
          const auto card = std::find_if(list.begin(), list.end(), [&](const Card& c) { return c.parent == folder->id; });
          if (card != list.end()) {
            app.studio().select(card->id);
            app.frame().set_mode(StudioMode::body);
            shoot("studio-body-card-" + tag + sized);
            // What the toolbar had no room for, listed by its "⋯" button.
            if (auto* more = window.findChild<QWidget*>("toolbar-more"); more != nullptr && more->isVisible()) {
              QTest::mouseClick(more, Qt::LeftButton);
              shoot("studio-toolbar-more-" + tag + sized);
              app.shell().dismiss_menu();
            }
          }
        }
        window.resize(1240, 820);
      }
      app.palette().open_switcher();
      shoot("studio-switcher-" + tag);
      app.palette().close_switcher();
      app.frame().open_overlay(palette::kInsertPalette);
      shoot("studio-palette-" + tag);
      app.frame().close_overlay();
      app.shell().navigate(Screen::projects);
      app.library().open_new_project();
      shoot("new-project-" + tag);
      app.library().choose_template_category(tessomar_workspace::TemplateCategory::book);
      shoot("new-project-book-" + tag);
      app.library().close_new_project();
    }
  }
  return 0;
}
