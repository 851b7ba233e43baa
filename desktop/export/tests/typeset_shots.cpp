// Writes PNG pictures of the typeset previews for a person to look at: a Typst card's pages beside
// the editor, the guide in the stitch view, the export dialog over it (also with the focus ring on
// a row Tab reached), the message of a finished export that names what could not be typeset, and
// the stitch view of a chosen part that is gone, in both languages. Not a test; run by hand:
//   typeset_shots <output folder>
// It runs offscreen on a temporary data root with the guide's chapters and the typeset paper as a
// project, and typesets through the stand-in companion.

#include <QTest>

#include <fstream>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/export/exports.h"
#include "desktop/pool/work_pool.h"
#include "desktop/demos/demos.h"
#include "desktop/jobs/jobs.h"
#include "desktop/keys/keymap.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/export/export_job.h"
#include "desktop/frame/frame.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  const std::filesystem::path root = shots.env.tmp / "guide";
  if (!tsm_desktop_test::write_guide_project(root)) return 1;
  const std::string paper_title(demos::kPaperTitle);
  std::ofstream(root / (paper_title + ".typ")) << demos::kPaperTypst;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1500, 900));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  const Card* paper = tsm_desktop_test::card_titled(app, paper_title);
  if (paper == nullptr || !app.studio().select(paper->id)) return 1;
  app.frame().set_mode(StudioMode::body);
  window.root().pass(app);
  const auto settle = [&] {
    work_pool().waitForDone();
    QApplication::processEvents();
    window.root().pass(app);
  };
  const PreviewState& preview = app.exports().preview();
  auto shoot = [&](const QString& name) {
    for (bool en : {false, true}) {
      app.shell().set_lang(en);
      settle();
      tsm_desktop_test::save_window(window, out + "/" + name + (en ? "-en" : "-zh") + ".png");
    }
    app.shell().set_lang(false);
  };

  app.exports().toggle_body_preview();
  if (!QTest::qWaitFor([&] { return !preview.card_preview_running; }, 300000) || preview.card_pages.empty()) return 1;
  shoot("card-preview");

  // The stitch view of the whole guide, not of the card the editor had.
  app.frame().set_mode(StudioMode::stitch);
  app.exports().stitch_whole_work();
  settle();
  if (!QTest::qWaitFor([&] { return !preview.book_preview_running; }, 300000) || preview.book_pages.empty()) return 1;
  shoot("stitch");

  // The export dialog over the stitch view, its options shown, with two styles of the author's
  // after the built-in layouts, one of them the chosen layout; then at the window's smallest.
  for (const auto& [key, name] : {std::pair{"warm", "\u6696\u8c03\u00b7\u5bbd\u884c\u8ddd"}, std::pair{"letter", "Letter to my editor"}}) {
    if (!jobs::call({"--json", "prefs", "add", std::string("--name=") + name, "--", "style", key},
                    {.limit = std::chrono::minutes(1), .input = "#set text(size: 11pt)\n", .feed = jobs::Feed::exact})) {
      return 1;
    }
  }
  app.exports().pick_pdf_template("warm");
  app.exports().open_export(std::nullopt);
  app.exports().toggle_export_more();
  const auto& styles = app.settings().state().paper.style_list;
  if (!QTest::qWaitFor([&] { return styles && *styles && styles->value().size() == 2; }, 60000)) return 1;
  shoot("export-dialog");
  // The same walked by Tab to its first layout row, which shows the focus ring.
  const auto walk_to = [&](const QString& id) {
    for (int step = 0; step < 40; ++step) {
      QWidget* focused = QApplication::focusWidget();
      if (focused != nullptr && focused->objectName() == id) break;
      move_keyboard_focus(true);
      settle();
    }
  };
  walk_to(QString::fromStdString("exptmpl-" + std::string(exports::kBuiltInLayouts[0].slug)));
  shoot("export-dialog-ring");
  window.resize(kWindowMinWidth, kWindowMinHeight);
  shoot("export-dialog-min");
  // On to the red Export button: its ring, at the smallest size and the usual one.
  walk_to("export-do");
  shoot("export-do-ring-min");
  window.resize(1240, 820);
  shoot("export-do-ring");
  window.resize(1500, 900);

  // A finished export of a book with a formula the conversion refuses and a character none of the
  // fonts has, through the stand-in: the message names both.
  app.exports().dismiss_export();
  std::ofstream(root / "\u5360\u4f4d.md") << "\u516c\u5f0f $\\unknown{x}$ \u4e0e\u5b57\u7b26 \u0d06\u3002\n";
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const auto output = jobs::capture({"--project", root.string(), "--json", "pdf", "--out-dir",
                                       (shots.env.tmp / "out").string(), "--title", "\u6307\u5357"},
                                      {.limit = std::chrono::minutes(5)});
    const auto landing = output ? jobs::last_landing(output.value()) : std::nullopt;
    if (!landing) return 1;
    app.flash(exports::export_message(0, *landing));
    settle();
    tsm_desktop_test::settled_picture(window).save(out + "/export-done" + (en ? "-en" : "-zh") + ".png");
  }

  // A chosen part that is no longer in the project: the whole guide, with the line that says so.
  tsm_desktop_test::state_of(app.exports()).preview.book_scope_id = "0badc0de-0000-4000-8000-000000000000";
  app.exports().refresh_book_preview();
  if (!QTest::qWaitFor([&] { return !preview.book_preview_running; }, 300000) || preview.book_pages.empty()) return 1;
  shoot("stitch-scope-gone");
  return 0;
}
