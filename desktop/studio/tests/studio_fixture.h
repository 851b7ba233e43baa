#pragma once
// The main window on a private data root, signed in, 1240 × 820, with a small project open in the
// studio: 甲, 卷一 (乙, 丙), 卷二 (丁).

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/tests/companion_script.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/small_book.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

namespace tsm_studio_test {

namespace fs = std::filesystem;
using namespace tessomar_desktop;

struct StudioTest : ::testing::Test {
  tsm_desktop_test::QtEnv env;
  // The stand-in's script and call log, unset until the test sets them.
  tsm_desktop_test::CompanionScript standin{env.tmp.path()};
  MainWindow window{QString("t"), [](std::string_view key) { return tessomar_workspace::pref_get(key); }};
  App& app = window.app();

  StudioTest() {
    tsm_desktop_test::state_of(app.account()).signed_in = true;
    window.resize(1240, 820);
    window.show();
  }

  void pass() {
    window.root().pass(app);
    QApplication::processEvents();
    window.root().pass(app);
    tsm_desktop_test::show_added_widgets(window);
  }

  template <class W = QWidget>
  W* find(const QString& id) {
    return window.findChild<W*>(id);
  }
  // The window's background work done and its results drawn.
  void settle() {
    tsm_desktop_test::finish_background_work();
    pass();
  }
  // Waits until `done`, drawing the window between looks; false after `limit_ms`.
  bool wait(const std::function<bool()>& done, int limit_ms = 60000) {
    return tsm_desktop_test::wait_until([this] { pass(); }, done, limit_ms);
  }
  // The same, letting the window's background work finish between looks: for cases whose work
  // never waits on the test.
  bool wait_settled(const std::function<bool()>& done, int limit_ms = 60000) {
    return tsm_desktop_test::wait_until([this] { settle(); }, done, limit_ms);
  }
  bool visible(const QString& id) const { return tsm_desktop_test::visible(window, id); }
  // The text of a label while it is shown; empty when it is not.
  QString label(const QString& id) const { return tsm_desktop_test::label(window, id); }
  // The stand-in plays `entries` for the calls they match, from now on.
  void script(const nlohmann::json& entries) { standin.play(entries); }
  // The arguments of every call the stand-in logged since `standin.log()`.
  std::vector<std::vector<std::string>> calls() const { return standin.calls(); }

  fs::path make_book(const std::string& title) {
    const fs::path root = env.tmp / title;
    tsm_desktop_test::write_small_book(root, title);
    return root;
  }

  // Opens `root` in the studio and waits until the open has been applied and every card's text,
  // read after it, is in the list.
  void open_and_wait(const std::string& root) {
    app.session().open_project_async(root, AfterOpen::studio());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app.session().state().opening_path && app.session().project(); }, 20000))
        << app.toast().text.value_or("");
    pass();
  }

  std::string id(std::string_view title) const { return tsm_desktop_test::card_id(app.session().state().list, title); }
};

}  // namespace tsm_studio_test
