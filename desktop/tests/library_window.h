#pragma once
// The whole window on a private data root for the library's tests, in English, signed in, with
// canned answers of the stand-in companion on demand.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/i18n/i18n.h"
#include "desktop/tests/fixture.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/templates.h"

namespace tsm_desktop_test {

struct LibraryWindow {
  QtEnv env;
  tsm_test::EnvScope standin_env{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt}, {"TESSOMAR_STANDIN_LOG", std::nullopt}};
  tessomar_desktop::MainWindow window;
  tessomar_desktop::App& app = window.app();

  LibraryWindow(tessomar_desktop::PrefGet prefs, int height) : window(QString("t"), std::move(prefs)) {
    i18n::EN = true;
    tsm_desktop_test::state_of(app.account()).signed_in = true;
    window.resize(1100, height);
    window.show();
    pass();
  }
  ~LibraryWindow() { i18n::EN = false; }
  void pass() {
    window.root().pass(app);
    QApplication::processEvents();
  }
  template <class W = QWidget>
  W* find(const QString& id) {
    return window.findChild<W*>(id);
  }
  // A new project of the projects folder, registered in the library.
  std::filesystem::path make_project(const std::string& title, const std::string& template_id) {
    auto made = tessomar_workspace::create_project_unique(tessomar_workspace::location::projects_dir(), title, template_id);
    EXPECT_TRUE(made) << made.error().to_string();
    return made ? *made : std::filesystem::path();
  }
  // Answers of the companion for the calls whose arguments start with an entry's `match`.
  void script(const std::string& json_array) {
    const std::filesystem::path file = env.tmp / "script.json";
    tsm_test::write_file(file, json_array);
    standin_env.set("TESSOMAR_STANDIN_SCRIPT", file.string());
  }
};

}  // namespace tsm_desktop_test
