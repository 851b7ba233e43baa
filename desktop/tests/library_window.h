#pragma once
// The whole window on a private data root for the library's tests, in English, signed in, with
// canned answers of the stand-in companion on demand.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/i18n/i18n.h"
#include "desktop/tests/companion_script.h"
#include "desktop/tests/fixture.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/templates.h"

namespace tsm_desktop_test {

struct LibraryWindow {
  QtEnv env;
  // The stand-in's script and call log, unset until the test sets them.
  CompanionScript standin{env.tmp.path()};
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
  // The window's background work done and its results drawn.
  void settle() {
    finish_background_work();
    pass();
  }
  // Waits until `done`, drawing the window between looks; false after `limit_ms`.
  bool wait(const std::function<bool()>& done, int limit_ms = 60000) {
    return wait_until([this] { pass(); }, done, limit_ms);
  }
  // The same, letting the window's background work finish between looks: for cases whose work
  // never waits on the test.
  bool wait_settled(const std::function<bool()>& done, int limit_ms = 60000) {
    return wait_until([this] { settle(); }, done, limit_ms);
  }
  bool visible(const QString& id) const { return tsm_desktop_test::visible(window, id); }
  // The text of a label while it is shown; empty when it is not.
  QString label(const QString& id) const { return tsm_desktop_test::label(window, id); }
  // Answers of the companion for the calls whose arguments start with an entry's `match`.
  void script(const nlohmann::json& entries) { standin.play(entries); }
  void script(const std::string& json_array) { standin.play(nlohmann::json::parse(json_array)); }
  void script(const char* json_array) { script(std::string(json_array)); }
  // The arguments of every call the stand-in logged since `standin.log()`.
  std::vector<std::vector<std::string>> calls() const { return standin.calls(); }
};

}  // namespace tsm_desktop_test
