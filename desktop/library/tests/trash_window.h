#pragma once
// The whole window on a private data root for the tests of the trash and the project menus:
// projects of the projects folder, opening one and waiting for the background work.

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/pool/work_pool.h"
#include "desktop/session/session.h"
#include "desktop/tests/library_window.h"
#include "workspace/store.h"

namespace tsm_desktop_test {

struct TrashWindow : ::testing::Test, LibraryWindow {
  TrashWindow() : LibraryWindow([](std::string_view key) { return tessomar_workspace::pref_get(key); }, 800) {}
  ~TrashWindow() override { tessomar_desktop::work_pool().waitForDone(); }
  // A registered project of the projects folder with one card.
  std::filesystem::path make_book(const std::string& title) {
    const std::filesystem::path made = make_project(title, "blank");
    tsm_test::write_file(made / "甲.md", "甲的正文\n");
    return made;
  }
  void open_and_wait(const std::filesystem::path& root) {
    app.session().open_project_async(root.string(), tessomar_desktop::AfterOpen::studio());
    wait_for([&] { return !app.session().state().opening_path; });
    ASSERT_NE(app.session().project(), nullptr) << app.toast().text.value_or("");
  }
  void wait_for(const std::function<bool()>& done, int ms = 20000) {
    ASSERT_TRUE(QTest::qWaitFor(done, ms));
    pass();
  }
  // Runs `action` and answers the toast it leads to, waiting for background work.
  std::string toast_after(const std::function<void()>& action) {
    app.dismiss_toast();
    action();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.toast().text.has_value(); }, 20000));
    pass();
    return app.toast().text.value_or("");
  }
  bool shown(const QString& id) {
    QWidget* w = find(id);
    return w != nullptr && w->isVisible();
  }
  // A left click on the visible widget `id`, inside `within` when given.
  void click(const QString& id, const QString& within = {}) {
    QWidget* w = within.isEmpty() ? find(id) : find(within)->findChild<QWidget*>(id);
    ASSERT_TRUE(w != nullptr && w->isVisible()) << id.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
    pass();
  }
};

}  // namespace tsm_desktop_test
