#pragma once
// A window and its `App` on a private data root whose preferences are the real store's, with a
// small project to open: 甲, 卷一 (乙, 丙), 卷二 (丁), each card holding "<title>的正文".

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/small_book.h"
#include "workspace/store.h"

namespace tsm_session_test {

namespace fs = std::filesystem;
using tessomar_desktop::AfterOpen;
using tessomar_desktop::App;

struct SessionTest : ::testing::Test {
  tsm_desktop_test::QtEnv env;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<App> owned = tessomar_desktop::build_app(
      window.get(), [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = *owned;

  // The card drawn ahead of an open is drawn in one turn here, however loaded the machine: the
  // tests turn the event loop a fixed number of times for an open to come in.
  SessionTest() { tsm_desktop_test::state_of(app.session()).glyph_turn = std::chrono::seconds(10); }
  ~SessionTest() override { owned.reset(); }

  fs::path make_book(const std::string& title) {
    const fs::path root = env.tmp / title;
    tsm_desktop_test::write_small_book(root, title);
    return root;
  }

  // Opens `root` and waits until this open has been applied.
  void open_and_wait(const fs::path& root, const AfterOpen& after) {
    app.session().open_project_async(root.string(), after);
    const auto gen = app.session().state().open_generation;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().opening_path || app.session().state().open_generation != gen; }, 10000));
    ASSERT_NE(app.session().project(), nullptr) << app.toast().text.value_or("");
  }

  std::string id(std::string_view title) const { return tsm_desktop_test::card_id(app.session().state().list, title); }
};

}  // namespace tsm_session_test
