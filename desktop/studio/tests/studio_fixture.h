#pragma once
// The main window on a private data root, signed in, 1240 × 820, with a small project open in the
// studio: 甲, 卷一 (乙, 丙), 卷二 (丁).

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/small_book.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

namespace tsm_studio_test {

namespace fs = std::filesystem;
using namespace tessomar_desktop;

struct StudioTest : ::testing::Test {
  tsm_desktop_test::QtEnv env;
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
  }

  template <class W = QWidget>
  W* find(const QString& id) {
    return window.findChild<W*>(id);
  }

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
        [&] { return !app.session().state().opening_path && app.session().project() && !app.session().state().bodies_pending; }, 20000))
        << app.toast.text.value_or("");
    pass();
  }

  std::string id(std::string_view title) const { return tsm_desktop_test::card_id(app.session().state().list, title); }
};

}  // namespace tsm_studio_test
