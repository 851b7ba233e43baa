// Writes PNG pictures of the settings page's AI category for a person to look at: the embedding
// model's group and the AI engine section in their states (reading, the local engine running with
// its abilities, the switch question, a switch under way, the installer's download and its failure,
// a status error), in both languages. Not a test; run by hand:
//   engine_shots <output folder>
// It runs offscreen on a temporary data root; the states are set by hand after the page's own
// reads have answered.

#include <QTest>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/pool/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

using Kind = embed::ModelState::Kind;
using State = engines::LocalSituation::State;

void running_local(EnginesState& en) {
  engines::EnginePanel& p = en.engine_panel;
  p.current_engine = "local";
  p.local_situation = engines::LocalSituation{State::running, "1.2", "http://127.0.0.1:8080"};
  p.local_abilities = {{"\u6da6\u8272", "qwen2.5", true, 42.8f, {}},
                       {"\u5206\u6790", "qwen2.5", true, {}, 120.0f},
                       {"\u6392\u7248", {}, false, {}, {}}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 1000));
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::ai);
  work_pool().waitForDone();
  QCoreApplication::processEvents();

  const std::pair<const char*, std::function<void(EnginesState&, bool)>> states[] = {
      {"reading",
       [](EnginesState& e, bool) {
         e.engine_panel.status_loading = true;
       }},
      {"local",
       [&app](EnginesState& e, bool) {
         running_local(e);
         e.engine_panel.probe_results["local"] = {"local", "http://127.0.0.1:8080", "qwen2.5", 38, {}};
         e.engine_panel.speed_job = "\u5206\u6790";
         e.embed_state = {Kind::ready, 0, 0, ""};
         tsm_desktop_test::state_of(app.session()).index_status =
             i18n::Phrase::of("embed.rebuilt_all", {i18n::Phrase::arg("n", "7")});
       }},
      {"ask",
       [](EnginesState& e, bool) {
         running_local(e);
         e.engine_panel.pending_choice = "cloud";
         e.embed_download = std::pair<std::uint64_t, std::uint64_t>{120000000, 333000000};
       }},
      {"switching",
       [&app](EnginesState& e, bool) {
         running_local(e);
         e.engine_panel.switching = true;
         e.engine_panel.switch_target = "cloud";
         e.embed_state = {Kind::partial, 200000000, 333000000, ""};
         tsm_desktop_test::state_of(app.session()).index_status = i18n::Phrase::of("embed.download_failed");
       }},
      {"install",
       [](EnginesState& e, bool) {
         e.engine_panel.current_engine = "local";
         e.engine_panel.local_situation = engines::LocalSituation{State::not_installed, {}, ""};
         e.engine_panel.download_progress = std::pair<std::uint64_t, std::uint64_t>{512000, 300000000};
         e.embed_state = {Kind::broken, 0, 0, "sha256 mismatch"};
       }},
      {"install-failed",
       [](EnginesState& e, bool en) {
         e.engine_panel.current_engine = "local";
         e.engine_panel.local_situation = engines::LocalSituation{State::not_installed, {}, ""};
         e.engine_panel.install_error = i18n::Phrase(en ? "Not available here: write a loopback address into engine.json."
                                                        : "\u8fd9\u91cc\u6ca1\u6709\u5b89\u88c5\u5305\uff1a\u5728 engine.json \u91cc\u5199\u4e0a\u672c\u673a\u5730\u5740\u3002");
         e.embed_state = {Kind::unreachable, 0, 0, R"({"state":"?"})"};
       }},
      {"status-error",
       [](EnginesState& e, bool) {
         e.engine_panel.status_error = i18n::Phrase::of("engine.status_unreadable");
         e.embed_state = {Kind::missing, 0, 0, ""};
       }},
  };
  for (bool english : {false, true}) {
    i18n::EN = english;
    for (const auto& [name, set] : states) {
      EnginesState& en = tsm_desktop_test::state_of(app.settings()).engines;
      en = EnginesState{};
      tsm_desktop_test::state_of(app.session()).index_status.reset();
      set(en, english);
      app.notify();
      app.dismiss_toast();
      tsm_desktop_test::settled_picture(window).save(out + "/ai-" + (english ? "en-" : "zh-") + name + ".png");
    }
  }
  return 0;
}
