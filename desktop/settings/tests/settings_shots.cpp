// Writes PNG pictures of the settings page for a person to look at: each category in both
// languages and two themes, the storage controls open and a move under way, each category at the
// window's narrowest, and the default export folder named as it is. Not a test; run by hand:
//   settings_shots <output folder>
// It runs offscreen on a temporary data root.

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;

  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1240, 900));
  app.shell().navigate(Screen::settings);
  (void)tessomar_workspace::pref_set("export_dir", "/home/amy/Documents/Tessomar exports");
  const std::pair<SettingsCategory, const char*> categories[] = {
      {SettingsCategory::look, "look"}, {SettingsCategory::store, "store"}, {SettingsCategory::about, "about"}};
  for (ThemeKind kind : {ThemeKind::paper, ThemeKind::night}) {
    theme::inject(kind, shots.app);
    // Staged only when it differs: a staged state counts as changed and draws the page anew.
    if (app.shell().look().theme != kind) tsm_desktop_test::state_of(app.shell()).look.theme = kind;
    for (bool en : {false, true}) {
      i18n::EN = en;
      const QString tag = QString::fromUtf8(theme::stored_name(kind).data()) + (en ? "-en" : "-zh");
      auto shoot = [&](const QString& name) {
        app.dismiss_toast();
        tsm_desktop_test::settled_picture(window).save(out + "/" + tag + "-" + name + ".png");
      };
      for (const auto& [cat, name] : categories) {
        app.settings().pick_category(cat);
        shoot(name);
      }
      app.settings().pick_category(SettingsCategory::store);
      auto& st = tsm_desktop_test::state_of(app.settings());
      st.projects_dir_custom = true;
      st.projects_controls_open = true;
      st.export_controls_open = true;
      shoot("store-controls");
      auto& moving = tsm_desktop_test::state_of(app.library()).lifecycle;
      moving.storage_migrating = true;
      moving.storage_progress = StorageProgress{1, 3, en ? "The Long Winter" : "\u957f\u51ac"};
      shoot("store-moving");
      moving.storage_migrating = false;
      moving.storage_progress.reset();
      st.projects_dir_custom = false;
      st.projects_controls_open = false;
      st.export_controls_open = false;
    }
  }
  theme::inject(ThemeKind::paper, shots.app);
  tsm_desktop_test::state_of(app.shell()).look.theme = ThemeKind::paper;
  window.resize(kWindowMinWidth, 900);
  for (bool en : {false, true}) {
    i18n::EN = en;
    for (const auto& [cat, name] : categories) {
      app.settings().pick_category(cat);
      app.dismiss_toast();
      tsm_desktop_test::settled_picture(window).save(out + "/narrow-" + (en ? "en-" : "zh-") + name + ".png");
    }
  }

  // The default export folder: the desktop folder the desktop environment names, by its own name,
  // then, with that folder gone, the home folder.
  window.resize(1240, 900);
  (void)tessomar_workspace::pref_set("export_dir", "");
  const std::filesystem::path config = shots.env.tmp / "config";
  const std::filesystem::path desk = shots.env.tmp / "home" / "\u684c\u9762";
  std::filesystem::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/\u684c\u9762\"\n";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  app.settings().pick_category(SettingsCategory::store);
  for (const bool made : {true, false}) {
    if (made) std::filesystem::create_directories(desk);
    else std::filesystem::remove_all(desk);
    for (bool en : {false, true}) {
      i18n::EN = en;
      app.shell().navigate(Screen::home);
      app.shell().navigate(Screen::settings);
      app.dismiss_toast();
      tsm_desktop_test::settled_picture(window).save(out + "/export-default-" + (made ? "desktop-" : "home-") +
                                                     (en ? "en" : "zh") + ".png");
    }
  }
  return 0;
}
