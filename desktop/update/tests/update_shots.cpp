// Writes PNG pictures of the settings page's update row in each of its states, in both languages,
// for a person to look at. Not a test; run by hand:
//   update_shots <output folder>
// It runs offscreen on a temporary data root.

#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/update/update.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

// Puts one main window on the about category and writes the update state by hand, saving a picture
// after each change; no check, download or installation is called here. The entries of `states`
// run in order and build on each other: "found-refused" and "found-asks" need the release that
// "found" stored. The whole table runs once per language, starting from a fresh state. Any
// argument count but one folder ends the run with 2.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 900));
  app.shell().navigate(Screen::settings);
  app.settings().pick_category(SettingsCategory::about);
  auto st = [&]() -> UpdateState& { return tsm_desktop_test::state_of(app.update()); };
  const updater::Release release{"0.9.0", "https://updates.example/tessomar-0.9.0.tar.gz", std::nullopt, std::nullopt, std::uint64_t{40} << 20};
  const std::pair<const char*, std::function<void(bool en)>> states[] = {
      {"no-address", [](bool) { (void)tessomar_workspace::pref_set(update::kServerPref, ""); }},
      {"idle", [](bool) { (void)tessomar_workspace::pref_set(update::kServerPref, "https://updates.example"); }},
      {"up-to-date", [&](bool) { st().status = i18n::Phrase::of("update.up_to_date"); }},
      {"failed", [&](bool) { st().status = i18n::Phrase::of("update.err_request", {i18n::Phrase::arg("e", "Could not resolve host: updates.example")}); }},
      {"working", [&](bool) {
         st().status.reset();
         st().busy = true;
       }},
      {"found", [&](bool) {
         st().busy = false;
         st().release = release;
       }},
      {"found-refused", [&](bool) { st().status = i18n::Phrase::of("update.err_signature"); }},
      {"found-asks", [&](bool) {
         // The arrow reads an optional, so "found" must have run before this. 1536 << 20 is
         // 1610612736 bytes, and the size in the message is written by hand, so the two numbers
         // change together.
         st().release->size = std::uint64_t{1536} << 20;
         st().status = i18n::Phrase::of("update.ask_download", {i18n::Phrase::arg("size", "1536.0 MB")});
       }},
      {"ready", [&](bool) {
         st().status = i18n::Phrase::of("update.ready");
         st().ready = "/staged/tessomar-update-0.9.0.gz";
       }},
      {"install-failed", [&](bool) { st().status = i18n::Phrase::of("update.err_install_busy"); }},
      {"installed", [&](bool) {
         // The status, release and archive left by the earlier entries go, so that the picture
         // shows the installed version alone.
         st().status.reset();
         st().release.reset();
         st().ready.reset();
         st().installed = "0.9.0";
       }},
  };
  for (bool en : {false, true}) {
    i18n::EN = en;
    // Without this the second language would begin with the installed version of the first. The
    // server preference lies outside this state; the first entry of the table blanks it again.
    st() = UpdateState{};
    for (const auto& [name, set] : states) {
      set(en);
      tsm_desktop_test::save_window(window, shots.out + "/" + (en ? "en-" : "zh-") + name + ".png");
    }
  }
  return 0;
}
