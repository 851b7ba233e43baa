// Writes PNG pictures of the AI panel beside a card for a person to look at, in both languages:
// the check tab before a run, a check result from the stand-in's proofreading checker with its
// suggestion rows, the analysis report and the typesetting result with its source shown. Not a
// test; run by hand:
//   ai_shots <output folder>

#include <QTest>

#include "common/tests/support.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/main/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

// 今天我们去公园,天气很好。 / 这是我的的书。 / 他说“我们走吧。
constexpr const char* kCard =
    "\xe4\xbb\x8a\xe5\xa4\xa9\xe6\x88\x91\xe4\xbb\xac\xe5\x8e\xbb\xe5\x85\xac\xe5\x9b\xad,\xe5\xa4\xa9\xe6\xb0\x94\xe5\xbe\x88"
    "\xe5\xa5\xbd\xe3\x80\x82\n\n\xe8\xbf\x99\xe6\x98\xaf\xe6\x88\x91\xe7\x9a\x84\xe7\x9a\x84\xe4\xb9\xa6\xe3\x80\x82\n\n"
    "\xe4\xbb\x96\xe8\xaf\xb4\xe2\x80\x9c\xe6\x88\x91\xe4\xbb\xac\xe8\xb5\xb0\xe5\x90\xa7\xe3\x80\x82\n";

bool run_tab(App& app, ai::AiTab tab) {
  app.ai().set_tab(tab);
  app.ai().run();
  return QTest::qWaitFor([&] { return app.ai().state().retiring.empty(); }, 60000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;
  const std::filesystem::path root = shots.env.tmp / "\xe9\x9b\xa8\xe5\xa4\x9c";  // 雨夜
  if (!tessomar_project::Project::write_scaffold(root, "\xe9\x9b\xa8\xe5\xa4\x9c")) return 1;
  tsm_test::write_file(root / "\xe5\x85\xac\xe5\x9b\xad.md", kCard);  // 公园.md
  MainWindow window(QString("Tessomar"), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1400, 900));
  if (!tsm_desktop_test::open_and_wait(app, root)) return 1;
  const Card* card = tsm_desktop_test::card_titled(app, "\xe5\x85\xac\xe5\x9b\xad");
  if (card == nullptr || !app.studio().select(card->id)) return 1;
  app.studio().set_mode(StudioMode::body);
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString lang = en ? "en" : "zh";
    tsm_desktop_test::state_of(app.ai()) = AiState{};
    app.ai().open_panel();
    shoot("ai-intro-" + lang);
    if (!run_tab(app, ai::AiTab::check)) return 1;
    shoot("ai-check-" + lang);
    if (!run_tab(app, ai::AiTab::analyze)) return 1;
    shoot("ai-analyze-" + lang);
    if (!run_tab(app, ai::AiTab::typeset)) return 1;
    app.ai().toggle_source();
    shoot("ai-typeset-" + lang);
  }
  return 0;
}
