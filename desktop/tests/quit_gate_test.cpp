#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "common/channel.h"
#include "common/tests/support.h"
#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/main/quit_gate.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;

// A backup step of the stand-in companion that runs until it is killed.
struct HangingStep {
  jobs::JobHandle job;
  tessomar_common::Receiver<jobs::StreamEvent> events;

  static HangingStep start() {
    auto [tx, rx] = tessomar_common::make_channel<jobs::StreamEvent>();
    Fallible<jobs::StreamJob> s = jobs::stream({"--json", "sync", "push"}, {}, tx);
    if (!s) throw std::runtime_error("the stand-in companion did not start");
    return HangingStep{std::move(s->job), std::move(rx)};
  }
  // Whether the child ended (it only ends when killed), within `limit`; the UI thread keeps
  // running meanwhile.
  bool ended(int limit_ms = 20000) {
    bool end = false;
    return QTest::qWaitFor(
        [&] {
          while (std::optional<jobs::StreamEvent> e = events.recv_timeout(std::chrono::milliseconds(1))) {
            if (e->kind == jobs::StreamEvent::Kind::End) end = true;
          }
          return end;
        },
        limit_ms);
  }
};

struct GateEnv : QtEnv {
  tsm_test::EnvScope script{{"TESSOMAR_STANDIN_SCRIPT", (tmp / "script.json").string()}};
  GateEnv() { tsm_test::write_file(tmp / "script.json", R"([{"hang": true}])"); }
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
  EXPECT_FALSE(hold_quit_once(*w.app));
  tsm_desktop_test::state_of(w.app->cloud()).shelf = ShelfState{};
  EXPECT_FALSE(hold_quit_once(*w.app));
  EXPECT_FALSE(w.app->quit().waiting);
  EXPECT_FALSE(w.app->toast().text.has_value());

  globals().app_ref = nullptr;
  EXPECT_TRUE(may_really_quit());  // no App recorded: nothing to hold
  globals().app_ref = w.app.get();
  EXPECT_TRUE(may_really_quit());
  globals().app_ref = nullptr;
}

TEST(QuitGate, ARunningStepIsCancelledOnceAndTheQuitFollowsItsReaping) {
  GateEnv env;
  AppOnWindow w;
  App& a = *w.app;
  HangingStep step = HangingStep::start();
  tsm_desktop_test::state_of(a.cloud()).shelf = running_shelf(3, step.job);
  QSignalSpy quits(&a, &App::quit_ready);

  EXPECT_TRUE(hold_quit_once(a));
  EXPECT_TRUE(a.quit().waiting);
  EXPECT_EQ(a.toast().text, std::string(i18n::tr("shelf.quit_wait")));
  Generation toast = a.toast().generation;
  // A second request shows the toast again and starts no second wait.
  EXPECT_TRUE(hold_quit_once(a));
  EXPECT_GT(a.toast().generation, toast);

  EXPECT_TRUE(step.ended());  // the cancel killed the child
  ASSERT_TRUE(QTest::qWaitFor([&] { return quits.count() > 0; }, 20000));
  tsm_desktop_test::finish_background_work();
  EXPECT_EQ(quits.count(), 1);
  EXPECT_FALSE(a.quit().waiting);
  ASSERT_TRUE(a.cloud().state().shelf.has_value());
  EXPECT_FALSE(a.cloud().state().shelf->running);
  EXPECT_FALSE(a.cloud().state().shelf->job.has_value());
  EXPECT_TRUE(a.cloud().state().shelf_reaps.empty());  // its latch was set: nothing left to reap
}

TEST(QuitGate, AStepWithoutAJobHandleHoldsOnlyUntilTheImmediateRetry) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  tsm_desktop_test::state_of(a.cloud()).shelf = running_shelf(1, std::nullopt);
  QSignalSpy quits(&a, &App::quit_ready);
  EXPECT_TRUE(hold_quit_once(a));
  ASSERT_TRUE(QTest::qWaitFor([&] { return quits.count() > 0; }, 20000));
  EXPECT_FALSE(a.cloud().state().shelf->running);
}

TEST(QuitGate, ANewStepInAReopenedDialogHoldsTheQuitAgain) {
  GateEnv env;
  AppOnWindow w;
  App& a = *w.app;
  HangingStep first = HangingStep::start();
  HangingStep second = HangingStep::start();
  tsm_desktop_test::state_of(a.cloud()).shelf = running_shelf(1, first.job);
  QSignalSpy quits(&a, &App::quit_ready);
  ASSERT_TRUE(hold_quit_once(a));

  // The dialog was closed and opened again for another step before the first wait ended.
  tsm_desktop_test::state_of(a.cloud()).shelf = running_shelf(2, second.job);
  EXPECT_TRUE(first.ended());
  EXPECT_TRUE(second.ended());  // the retry found the new step running and cancelled it
  ASSERT_TRUE(QTest::qWaitFor([&] { return quits.count() > 0; }, 20000));
  EXPECT_FALSE(a.cloud().state().shelf->running);
  EXPECT_EQ(a.cloud().state().shelf->gen, 2u);
}

TEST(QuitGate, AChildThatIsNeverReapedStillLetsTheQuitGoOnAfterTheWait) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  // A job whose child is already out of reach: the cancel kills nothing and its latch never sets.
  auto [tx, rx] = tessomar_common::make_channel<jobs::StreamEvent>();
  auto slot = std::make_shared<jobs::ChildSlot>();
  slot->reaped = true;
  auto latch = std::make_shared<ReapLatch>();
  tsm_desktop_test::state_of(a.cloud()).shelf = running_shelf(1, JobHandle(tx, slot, latch));
  set_quit_wait_limit(std::chrono::milliseconds(200));
  QSignalSpy quits(&a, &App::quit_ready);
  EXPECT_TRUE(hold_quit_once(a));
  EXPECT_TRUE(QTest::qWaitFor([&] { return quits.count() > 0; }, 20000));
  set_quit_wait_limit(std::chrono::milliseconds(15000));
  EXPECT_FALSE(a.cloud().state().shelf->job.has_value());
  // The unreaped job is kept among the jobs still waiting to be reaped.
  ASSERT_EQ(a.cloud().state().shelf_reaps.size(), 1u);
  EXPECT_EQ(a.cloud().state().shelf_reaps[0].second, latch);
}

TEST(QuitGate, AnUnreapedJobIsFiledAmongTheJobsStillToReap) {
  GateEnv env;
  AppOnWindow w;
  App& a = *w.app;
  auto reaped = std::make_shared<ReapLatch>();
  reaped->set();
  tsm_desktop_test::state_of(a.cloud()).shelf_reaps.emplace_back("/books/old", reaped);
  HangingStep step = HangingStep::start();
  a.cloud().release_backup_job(step.job, "/books/a");
  ASSERT_EQ(a.cloud().state().shelf_reaps.size(), 1u);
  EXPECT_EQ(a.cloud().state().shelf_reaps[0].first, "/books/a");
  step.job.cancel_and_reap();
  EXPECT_TRUE(step.ended());
}

}  // namespace
}  // namespace tessomar_desktop
