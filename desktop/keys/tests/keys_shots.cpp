// Writes PNG pictures of the keyboard-shortcut panel and of the card's own search for a person to
// look at, in both languages and two themes, the panel also in the smallest window and scrolled to
// its longest legend. Not a test; run by hand:
//   keys_shots <output folder>
// It runs offscreen on a temporary data root with one small project.

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/shots.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/store.h"
#include "workspace/templates.h"

using namespace tessomar_desktop;

namespace {

// Scrolls the panel's body so that its longest legend shows.
void show_longest_legend(MainWindow& window, QScrollArea* body) {
  window.root().pass(window.app());
  QApplication::processEvents();
  QLabel* longest = nullptr;
  for (QLabel* legend : body->findChildren<QLabel*>("keymap-legend")) {
    if (longest == nullptr || legend->text().size() > longest->text().size()) longest = legend;
  }
  if (longest != nullptr) body->ensureWidgetVisible(longest, 0, 80);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const auto book = tessomar_workspace::create_project_unique(tessomar_workspace::location::projects_dir(), "长夜行", "book");
  if (!book) return 1;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 820));
  app.session().open_project_async(book->string(), AfterOpen::studio());
  if (!QTest::qWaitFor([&] { return app.session().project() != nullptr && !app.session().state().opening_path; }, 30000)) return 1;

  for (ThemeKind theme : {ThemeKind::paper, ThemeKind::night}) {
    app.shell().set_theme(theme);
    for (bool en : {false, true}) {
      app.shell().set_lang(en);
      app.frame().open_overlay(studio::kShortcuts);
      const QString tag = QString(en ? "en" : "zh") + "-" + (theme == ThemeKind::paper ? "paper" : "night");
      tsm_desktop_test::save_window(window, shots.out + "/keymap-panel-" + tag + ".png");
      // The same panel scrolled to its end, where the text-field keys are.
      auto* body = window.findChild<QWidget*>("keymap-panel")->findChild<QScrollArea*>("modal-body");
      body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
      tsm_desktop_test::save_window(window, shots.out + "/keymap-panel-end-" + tag + ".png");
      // And scrolled to its longest legend, which wraps beside its cap.
      show_longest_legend(window, body);
      tsm_desktop_test::save_window(window, shots.out + "/keymap-panel-long-" + tag + ".png");
      body->verticalScrollBar()->setValue(0);
      app.frame().close_overlay();
      // The panel in the smallest window, scrolled to its long legends.
      window.resize(kWindowMinWidth, kWindowMinHeight);
      app.frame().open_overlay(studio::kShortcuts);
      window.root().pass(app);
      QApplication::processEvents();
      body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum() / 2);
      tsm_desktop_test::save_window(window, shots.out + "/keymap-panel-min-" + tag + ".png");
      show_longest_legend(window, body);
      tsm_desktop_test::save_window(window, shots.out + "/keymap-panel-min-long-" + tag + ".png");
      body->verticalScrollBar()->setValue(0);
      app.frame().close_overlay();
      window.resize(1240, 820);
      // The card's own search, opened by the find key while writing, over a match.
      const Card* card = nullptr;
      for (const Card& c : app.session().state().list) {
        if (c.kind == tessomar_project::NodeKind::file) card = &c;
      }
      if (card == nullptr || !app.studio().select(card->id)) return 1;
      app.studio().open_text_search();
      window.root().pass(app);
      QApplication::processEvents();
      tsm_desktop_test::type_text(QApplication::focusWidget(), QString::fromStdString(card->body).left(1));
      window.root().pass(app);
      QApplication::processEvents();
      tsm_desktop_test::save_window(window, shots.out + "/text-search-" + tag + ".png");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
  }
  return 0;
}
