#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/app.h"
#include "desktop/globals.h"
#include "desktop/i18n/i18n.h"
#include "desktop/quit_gate.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;

struct FakeJob {
  std::shared_ptr<ReapLatch> latch = std::make_shared<ReapLatch>();
  int kills = 0;
  JobHandle handle() {
    return JobHandle([this] { ++kills; }, latch);
  }
};

ShelfState running_shelf(Generation gen, std::optional<JobHandle> job) {
  ShelfState s;
  s.job = std::move(job);
  s.running = true;
  s.gen = gen;
  s.path = "/books/a";
  return s;
}

TEST(QuitGate, LetsTheQuitThroughWhenNoBackupStepRuns) {
  QtEnv env;
  AppOnWindow w;
  EXPECT_FALSE(w.app->拦一下再退());
  w.app->shelf = ShelfState{};
  EXPECT_FALSE(w.app->拦一下再退());
  EXPECT_FALSE(w.app->quit_waiting);
  EXPECT_FALSE(w.app->toast_text.has_value());

  globals().app_ref = nullptr;
  EXPECT_TRUE(放行真退出吗());  // no App recorded: nothing to hold
  globals().app_ref = w.app.get();
  EXPECT_TRUE(放行真退出吗());
  globals().app_ref = nullptr;
}

TEST(QuitGate, ARunningStepIsCancelledOnceAndTheQuitFollowsItsReaping) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  FakeJob job;
  a.shelf = running_shelf(3, job.handle());
  QSignalSpy quits(&a, &App::quit_ready);

  EXPECT_TRUE(a.拦一下再退());
  EXPECT_TRUE(a.quit_waiting);
  EXPECT_EQ(job.kills, 1);
  EXPECT_EQ(a.toast_text, std::string(i18n::tr("shelf.quit_wait")));
  Generation toast = a.toast_generation;

  // A second request shows the toast again but cancels nothing twice.
  EXPECT_TRUE(a.拦一下再退());
  EXPECT_EQ(job.kills, 1);
  EXPECT_GT(a.toast_generation, toast);
  QCoreApplication::processEvents();
  EXPECT_EQ(quits.count(), 0);

  job.latch->set();  // the reader reaped the child
  ASSERT_TRUE(quits.wait(5000));
  EXPECT_EQ(quits.count(), 1);
  EXPECT_FALSE(a.quit_waiting);
  ASSERT_TRUE(a.shelf.has_value());
  EXPECT_FALSE(a.shelf->running);
  EXPECT_FALSE(a.shelf->job.has_value());
  EXPECT_TRUE(a.shelf_reaps.empty());  // its latch was already set
}

TEST(QuitGate, AStepWithoutAJobHandleHoldsOnlyUntilTheImmediateRetry) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  a.shelf = running_shelf(1, std::nullopt);
  QSignalSpy quits(&a, &App::quit_ready);
  EXPECT_TRUE(a.拦一下再退());
  ASSERT_TRUE(quits.wait(5000));
  EXPECT_FALSE(a.shelf->running);
}

TEST(QuitGate, ANewStepInAReopenedDialogHoldsTheQuitAgain) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  FakeJob first;
  FakeJob second;
  a.shelf = running_shelf(1, first.handle());
  QSignalSpy quits(&a, &App::quit_ready);
  ASSERT_TRUE(a.拦一下再退());

  // The dialog was closed and opened again for another step meanwhile.
  a.shelf = running_shelf(2, second.handle());
  first.latch->set();
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.kills == 1; }, 5000));
  EXPECT_TRUE(a.quit_waiting);
  EXPECT_TRUE(a.shelf->running);  // the late wait did not touch the newer dialog
  EXPECT_EQ(quits.count(), 0);

  second.latch->set();
  ASSERT_TRUE(quits.wait(5000));
  EXPECT_FALSE(a.shelf->running);
}

TEST(QuitGate, AnUnreapedJobIsFiledAmongTheJobsStillToReap) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  FakeJob reaped;
  reaped.latch->set();
  FakeJob pending;
  a.shelf_reaps.emplace_back("/books/old", reaped.latch);
  a.书房句柄放手(pending.handle(), "/books/a");
  ASSERT_EQ(a.shelf_reaps.size(), 1u);
  EXPECT_EQ(a.shelf_reaps[0].first, "/books/a");
}

}  // namespace
}  // namespace tessomar_desktop
