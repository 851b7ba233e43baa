#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/tests/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/main/main_window.h"
#include "desktop/main/startup.h"
#include "desktop/main/warm_up.h"
#include "desktop/pool/work_pool.h"
#include "desktop/components/text_input.h"
#include "desktop/editor/glyph_warm.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/small_book.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "project/project.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::PaintProbe;
using tsm_desktop_test::QtEnv;
using tsm_desktop_test::prefs_from;

QString brand() {
  std::string_view t = i18n::tr("brand.title");
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

TEST(Start, OnlyTheExactTextEnChoosesEnglish) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"en", true}, {"EN", false}, {"en-US", false}, {"", false}, {"zh", false}, {std::nullopt, false}};
  for (const auto& [value, english] : cases) {
    EXPECT_EQ(english_from_pref(value), english) << value.value_or("<absent>");
  }
}

TEST(MainWindowTest, OpensAtItsSizeWithItsTitleAndRecordsApp) {
  QtEnv env;
  {
    MainWindow window(brand(), prefs_from({}));
    EXPECT_EQ(window.size(), QSize(kWindowWidth, kWindowHeight));
    EXPECT_EQ(window.minimumSize(), QSize(kWindowMinWidth, kWindowMinHeight));
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("砚舟"));
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
    EXPECT_EQ(globals().app_ref.data(), &window.app());
    EXPECT_EQ(window.app().window(), &window);
    // The inputs live in the window, found by their element ids.
    EXPECT_NE(window.findChild<TextInput*>("editor"), nullptr);
    EXPECT_NE(window.findChild<RootView*>("root"), nullptr);
  }
  EXPECT_EQ(globals().app_ref.data(), nullptr);
}

TEST(MainWindowTest, CentresWhollyOnTheAvailableArea) {
  struct Case {
    QRect area;
    QRect frame;
  };
  const Case cases[] = {
      // Exactly the window's size, as the virtual display of the screenshots is.
      {QRect(0, 0, 1240, 820), QRect(0, 0, 1240, 820)},
      {QRect(0, 0, 1920, 1080), QRect(340, 130, 1240, 820)},
      // A panel on the left and at the top of a second screen.
      {QRect(1920 + 64, 32, 1920 - 64, 1200 - 32), QRect(1920 + 64 + 308, 32 + 174, 1240, 820)},
      // Smaller than the window: from the area's top left, never above or left of it.
      {QRect(0, 27, 1024, 741), QRect(0, 27, 1240, 820)},
  };
  for (const Case& c : cases) {
    const QRect got = centred_in(c.area);
    EXPECT_EQ(got, c.frame) << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x" << c.area.height();
    if (c.area.width() >= kWindowWidth && c.area.height() >= kWindowHeight) {
      EXPECT_TRUE(c.area.contains(got));
    }
  }
}

TEST(MainWindowTest, CloseHidesWithATrayAndNeverDestroysTheWindow) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  window.show();
  globals().tray_present = true;
  window.close();
  globals().tray_present = false;
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
}

TEST(MainWindowTest, CloseWithoutATrayWaitsForARunningBackupStep) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  window.show();
  ShelfState shelf;
  shelf.running = true;
  tsm_desktop_test::state_of(window.app().cloud()).shelf = shelf;
  window.close();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.app().quit().waiting);
  EXPECT_EQ(window.app().toast().text, std::string(i18n::tr("shelf.quit_wait")));

  // Without a job handle the wait ends at once and the application quits by itself.
  QTimer::singleShot(60000, &window, [] { QCoreApplication::exit(7); });  // only if it never quits
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(window.app().quit().waiting);
}

TEST(MainWindowTest, CloseWithoutATrayQuitsWhenNothingIsHeld) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  window.show();
  QTimer::singleShot(0, &window, [&] { window.close(); });
  QTimer::singleShot(60000, &window, [] { QCoreApplication::exit(7); });  // only if it never quits
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(MainWindowTest, TheStudioFrameIsHiddenUntilAProjectIsOpen) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  window.show();
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.shell().show(Screen::studio);
  tsm_desktop_test::state_of(app.session()).opening_path = "/somewhere";
  app.notify();
  QCoreApplication::processEvents();
  QWidget* frame = window.findChild<QWidget*>("studio-frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(window.findChild<QWidget*>("studio")->isVisible());
  EXPECT_FALSE(frame->isVisible());
}

// The start draws the page the author sees first; the studio's page is made in the turns after
// the window shows, before any project opens into it, and a dialog when it first opens.
TEST(MainWindowTest, TheStartLeavesTheStudioAndTheDialogsForLater) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  EXPECT_EQ(window.findChild<QWidget*>("studio"), nullptr);
  EXPECT_EQ(window.findChild<QWidget*>("np-layer"), nullptr);
  window.show();
  App& app = window.app();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().warming_up; }, 10000));
  EXPECT_NE(window.findChild<QWidget*>("studio"), nullptr);
  EXPECT_EQ(window.findChild<QWidget*>("np-layer"), nullptr);
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.shell().show(Screen::projects);
  tsm_desktop_test::state_of(app.library()).new_project_open = true;
  app.notify();
  QCoreApplication::processEvents();
  QWidget* dialog = window.findChild<QWidget*>("np-layer");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
}

TEST(MainWindowTest, WorkAskedForTheFirstFrameRunsOnceAfterThatFrameIsDrawn) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  std::vector<std::string> log;
  auto* probe = new PaintProbe(&window, log);
  probe->setGeometry(0, 0, 40, 40);
  probe->raise();
  window.after_first_frame([&] { log.push_back("first"); });
  window.after_first_frame([&] { log.push_back("second"); });
  // Never shown, never drawn: the work waits.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(log.empty());

  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() >= 3; }, 20000));
  EXPECT_EQ(log, (std::vector<std::string>{"paint", "first", "second"}));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(std::count(log.begin(), log.end(), "first"), 1);

  // Asked once the frame is drawn, the work runs after the next pass.
  log.clear();
  window.after_first_frame([&] { log.push_back("later"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }, 20000));
  EXPECT_EQ(log, std::vector<std::string>{"later"});
}

TEST(MainWindowTest, WorkAskedForTheFirstFrameOfAWindowNeverShownRunsOnceAfterAWait) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  int ran = 0;
  QElapsedTimer asked;
  asked.start();
  window.after_first_frame([&] { ++ran; });
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Not at once: only the end of the wait lets it run (a timer this long may end a little early).
  if (asked.elapsed() < kFirstFrameWaitMs * 9 / 10) {
    EXPECT_EQ(ran, 0);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran > 0; }, kFirstFrameWaitMs + 20000));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
}

TEST(MainWindowTest, TheWarmUpStepsShowNothingThatWasHidden) {
  QtEnv env;
  MainWindow window(brand(), prefs_from({}));
  tsm_desktop_test::state_of(window.app().account()).signed_in = true;
  window.app().notify();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  const auto shown = [&] {
    std::vector<QWidget*> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
      if (w->isVisible()) out.push_back(w);
    }
    return out;
  };
  const std::vector<QWidget*> before = shown();
  // Each step takes a turn of its own; this is more turns than there are steps.
  for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(shown(), before);
  EXPECT_TRUE(window.findChild<QWidget*>("studio-frame")->isHidden());
  EXPECT_EQ(window.app().session().project(), nullptr);
  // The parts were dressed ahead all the same: the editor's header, writing column and status line
  // carry their roles.
  for (const char* id : {"body-crumb", "writing-column", "editor-status"}) {
    EXPECT_TRUE(window.findChild<QWidget*>(id)->property("role").isValid()) << id;
  }
}

// The prose font's glyphs are kept apart for each fraction of a pixel they land on, and where a
// line breaks decides those fractions: the card drawn ahead of a fresh window's first open must be
// broken as the editor then breaks it, scroll bar and column margins taken off.
TEST(MainWindowTest, AFirstOpenDrawsItsCardAheadAtTheEditorsWidth) {
  QtEnv env;
  const std::filesystem::path root = env.tmp / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root, "书"));
  std::string long_card;
  for (int line = 0; line < 80; ++line) long_card += "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\n";
  tsm_test::write_file(root / "长.md", long_card);
  MainWindow window(brand(), prefs_from({}));
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  tsm_desktop_test::state_of(app.session()).glyph_turn = std::chrono::nanoseconds(0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.session().open_project_async(root.string(), AfterOpen::studio());
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().state().glyph_warm != nullptr; }, 10000));
  const int drawn_at = app.session().state().glyph_warm->width();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.session().project() != nullptr && app.editor()->isVisible(); }, 10000));
  QCoreApplication::processEvents();
  QPlainTextEdit* plain = app.editor()->plain_editor();
  ASSERT_TRUE(plain->verticalScrollBar()->isVisible());
  EXPECT_EQ(drawn_at, plain->viewport()->width());
}

TEST(MainWindowTest, AnOpenStartedDuringTheWarmUpIsInstalledAfterIt) {
  QtEnv env;
  const std::filesystem::path root = env.tmp / "书";
  ASSERT_TRUE(tessomar_project::Project::write_scaffold(root, "书"));
  tsm_test::write_file(root / "甲.md", "春眠不觉晓\n");
  MainWindow window(brand(), prefs_from({}));
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  ASSERT_TRUE(app.session().state().warming_up);
  // The window's own steps are let run out, and the test then stands in for a last step still to
  // come, so that the whole read of the project, and the card drawn ahead, end while it waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().warming_up; }, 10000));
  tsm_desktop_test::state_of(app.session()).warming_up = true;
  app.session().open_project_async(root.string(), AfterOpen::studio());
  work_pool().waitForDone();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return app.session().project() != nullptr || (app.session().state().held_open && !app.session().state().glyph_warm); }, 10000));
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  ASSERT_EQ(app.session().project(), nullptr);
  app.session().warm_up_done();
  ASSERT_NE(app.session().project(), nullptr) << app.toast().text.value_or("");
  EXPECT_EQ(app.save().state().editing_id, tsm_desktop_test::card_id(app.session().state().list, "甲"));
}

TEST(WarmUp, StepsRunInOrderOneTurnEachAndStopWithTheirContext) {
  std::vector<int> ran;
  auto context = std::make_unique<QObject>();
  run_one_per_turn(*context, {[&] { ran.push_back(1); }, [&] { ran.push_back(2); }, [&] { ran.push_back(3); }});
  EXPECT_TRUE(ran.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, std::vector<int>{1});
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  run_one_per_turn(*context, {[&] { ran.push_back(4); }, [&] { ran.push_back(5); }});
  QCoreApplication::processEvents();
  context.reset();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tessomar_desktop
