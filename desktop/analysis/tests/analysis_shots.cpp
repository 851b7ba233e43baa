// Writes PNG pictures of the statistics panel for a person to look at: each of its five tabs on a
// card of the guide, in both languages, docked beside the editor; and the panel floating over its
// scrim in a narrower window. Not a test; run by hand:
//   analysis_shots <output folder>
// It runs offscreen on a temporary data root with the guide's chapters as a project.

#include <QTest>


#include "desktop/account/account.h"
#include "desktop/analysis/analysis.h"
#include "desktop/app/app.h"
#include "desktop/pool/work_pool.h"
#include "desktop/demos/demos.h"
#include "desktop/frame/frame.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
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

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1500, 900));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  // The guide's longest card shows the most.
  std::string longest_title;
  std::size_t longest_size = 0;
  for (const demos::GuideChapter& chapter : demos::guide_chapters()) {
    for (std::string_view text : chapter.cards) {
      const demos::TitleBody card = demos::split_card_text(text);
      if (card.body.size() > longest_size) {
        longest_size = card.body.size();
        longest_title = card.title;
      }
    }
  }
  const Card* longest = tsm_desktop_test::card_titled(app, longest_title);
  if (longest == nullptr || !app.studio().select(longest->id)) return 1;
  app.frame().set_mode(StudioMode::body);
  app.analysis().toggle();
  const auto settle = [&] {
    work_pool().waitForDone();
    QApplication::processEvents();
  };
  settle();
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    for (int tab = 0; tab < kAnalysisTabs; ++tab) {
      app.analysis().choose_tab(static_cast<AnalysisTab>(tab));
      settle();
      shoot(QString("analysis-tab%1-%2").arg(tab).arg(en ? "en" : "zh"));
    }
  }
  app.shell().set_lang(false);
  window.resize(1100, 820);
  app.analysis().choose_tab(AnalysisTab::entirety);
  settle();
  shoot("analysis-floating-zh");
  return 0;
}
