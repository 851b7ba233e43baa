// Writes PNG pictures of the studio with its panels and dialogs open, for a person to look at, at
// the usual and the smallest window size, in both languages, with the sidebar at its usual and its
// widest: the assistant panel, the statistics, the export dialog (as it opens and after "Whole
// work"), the per-book cloud dialog, the toolbar's "⋯" list, the project ⋯ menu and the status
// line naming the section of a heading with marks. Not a test; run
// by hand:
//   narrow_shots <output folder>
// It runs offscreen on a temporary data root with the stand-in companion.

#include <QLabel>
#include <QTest>

#include "desktop/ai/ai.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/components/text_input.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/small_book.h"
#include "workspace/location.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  const std::filesystem::path root = tessomar_workspace::location::projects_dir() / "\u957f\u591c\u884c";
  tsm_desktop_test::write_small_book(root, "\u957f\u591c\u884c");
  // A card whose sections the status line names, in both languages' words.
  tsm_test::write_file(root / "\u620a.md", "# \u7b2c\u4e00\u7ae0 **\u96e8\u591c**\n\n\u6b63\u6587\u3002\n\n## The *Long* Night\n\nText.\n");
  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820), true);
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  const std::string card = tsm_desktop_test::card_id(app.session().state().list, "\u4e59");

  for (const QSize size : {QSize(1240, 820), QSize(720, 480)}) {
    window.resize(size);
    for (const bool en : {false, true}) {
      app.shell().set_lang(en);
      for (const float sidebar : {248.0f, 480.0f}) {
        app.shell().set_sidebar_width(sidebar);
        const QString tag = QString("%1x%2-%3-side%4-").arg(size.width()).arg(size.height()).arg(en ? "en" : "zh").arg(sidebar);
        auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + tag + name + ".png"); };
        app.shell().navigate(Screen::studio);
        app.studio().select(card);
        app.frame().set_mode(StudioMode::body);
        shoot("body");
        app.studio().select(tsm_desktop_test::card_id(app.session().state().list, "\u620a"));
        for (const int line : {2, 6}) {
          app.editor()->move_caret_to_char(line == 2 ? 16 : 40);
          shoot(QString("heading-%1").arg(line));
        }
        app.studio().select(card);
        app.ai().open_panel();
        shoot("ai");
        app.ai().close_panel();
        app.analysis().toggle();
        shoot("statistics");
        app.analysis().toggle();
        app.frame().set_mode(StudioMode::wall);
        app.ai().open_panel();
        shoot("wall-ai");
        app.ai().close_panel();
        app.frame().set_mode(StudioMode::body);
        if (auto* more = window.findChild<QWidget*>("toolbar-more"); more != nullptr && more->isVisible()) {
          QTest::mouseClick(more, Qt::LeftButton);
          shoot("toolbar-more");
          app.shell().dismiss_menu();
        }
        if (sidebar > 248) continue;
        app.exports().open_export(std::nullopt);
        shoot("export");
        app.exports().toggle_export_more();
        shoot("export-more");
        if (auto* whole = window.findChild<QWidget*>("expscope-whole"); whole != nullptr && whole->isVisible()) {
          QTest::mouseClick(whole, Qt::LeftButton);
        }
        shoot("export-whole");
        app.frame().close_overlay();
        // The stitched book's way back to the whole work, then the export of it.
        app.exports().scope_book_to(tsm_desktop_test::card_id(app.session().state().list, "\u5377\u4e00"));
        app.frame().set_mode(StudioMode::stitch);
        app.exports().stitch_whole_work();
        app.exports().open_export(std::nullopt);
        shoot("stitch-whole-export");
        app.frame().close_overlay();
        app.frame().set_mode(StudioMode::body);
        app.cloud().open_shelf(root.string(), "\u957f\u591c\u884c", false);
        shoot("cloud");
        app.cloud().close_shelf();
        app.shell().navigate(Screen::projects);
        app.shell().open_project_menu(root.string(), 300, 200);
        shoot("project-menu");
        app.shell().dismiss_menu();
      }
    }
  }
  return 0;
}
