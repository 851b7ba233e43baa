// The rescan timing of the folder watch, driven by a manual clock.

#include <gtest/gtest.h>

#include "desktop/session/watch_pump.h"

namespace {

using namespace std::chrono_literals;
using tessomar_desktop::Instant;
namespace watch = tessomar_desktop::watch;

const Instant t0{};

// A pump tick with a watcher, the flag up and a project open.
bool tick(watch::Rescans& r, Instant now) { return watch::tick(r, true, true, true, now); }

TEST(WatchPump, StartsOnlyWithWatcherFlagAndProject) {
  watch::Rescans r;
  EXPECT_FALSE(watch::tick(r, false, true, true, t0));
  EXPECT_FALSE(watch::tick(r, true, false, true, t0));
  EXPECT_FALSE(watch::tick(r, true, true, false, t0));
  EXPECT_TRUE(watch::tick(r, true, true, true, t0));
}

TEST(WatchPump, StreamOfEventsStartsOneRescanAtATimeAtLeastSpacingApart) {
  watch::Rescans r;
  std::vector<Instant> starts;
  tessomar_desktop::Generation running = 0;
  // Events keep the flag up for 6 s; each rescan takes 1 s.
  for (Instant now = t0; now < t0 + 6s; now += watch::kTickEvery) {
    if (r.rescan_running && now - *r.rescan_started >= 1s) watch::arrive(r, running);
    if (tick(r, now)) {
      running = watch::start(r, now);
      starts.push_back(now);
    }
  }
  ASSERT_GE(starts.size(), 3u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], watch::kSpacing);
  // 0, 1.6, 3.2, 4.8: the first tick at or past the spacing after the previous rescan ended.
  EXPECT_EQ(starts[1] - starts[0], 1600ms);
}

TEST(WatchPump, SpacingCountsFromThePreviousStart) {
  watch::Rescans r;
  const auto g = watch::start(r, t0);
  EXPECT_TRUE(watch::arrive(r, g));
  EXPECT_FALSE(tick(r, t0 + 1499ms));
  EXPECT_TRUE(tick(r, t0 + 1500ms));
}

TEST(WatchPump, GivesUpAfterSixtySecondsThenBacksOff) {
  watch::Rescans r;
  Instant now = t0;
  watch::start(r, now);
  EXPECT_FALSE(tick(r, now + 60s));  // exactly 60 s is not yet over
  // The first give-up: another rescan starts at once when events came.
  now += 60s + 1ms;
  EXPECT_TRUE(tick(r, now));
  EXPECT_EQ(r.rescan_failures, 1u);
  EXPECT_FALSE(r.rescan_running);
  // The back-off of the nth give-up in a row.
  const struct {
    std::uint32_t nth;
    std::chrono::seconds wait;
  } table[] = {{2, 60s}, {3, 120s}, {4, 240s}, {5, 480s}, {6, 480s}, {9, 480s}};
  std::uint32_t done = 1;
  for (const auto& row : table) {
    while (done < row.nth) {
      watch::start(r, now);
      now += 60s + 1ms;
      watch::tick(r, true, false, true, now);  // gives up; no new events
      ++done;
    }
    ASSERT_EQ(r.rescan_failures, row.nth);
    const Instant gave_up = *r.rescan_backoff_since;
    EXPECT_FALSE(tick(r, gave_up + row.wait - 1ms)) << row.nth;
    EXPECT_FALSE(watch::may_start_automatic(r, true, gave_up + row.wait - 1ms)) << row.nth;
    EXPECT_TRUE(tick(r, gave_up + row.wait)) << row.nth;
    now = gave_up + row.wait;
  }
}

TEST(WatchPump, OnlyANewerResultClearsTheBackOff) {
  watch::Rescans r;
  const auto first = watch::start(r, t0);
  watch::tick(r, true, false, true, t0 + 61s);
  const auto second = watch::start(r, t0 + 61s);
  watch::tick(r, true, false, true, t0 + 122s);
  ASSERT_EQ(r.rescan_failures, 2u);
  // Late answers of the given-up rescans are stale and leave the back-off standing.
  EXPECT_FALSE(watch::arrive(r, first));
  EXPECT_FALSE(watch::arrive(r, second));
  EXPECT_TRUE(watch::backoff_waits(r, t0 + 130s));
  // A rescan started by hand after the give-ups clears it when it answers.
  const auto third = watch::start(r, t0 + 130s);
  EXPECT_TRUE(watch::arrive(r, third));
  EXPECT_FALSE(r.rescan_backoff_since);
  EXPECT_TRUE(tick(r, t0 + 132s));
}

TEST(WatchPump, NewerStartOrResetMakesOlderResultsStale) {
  watch::Rescans r;
  const auto a = watch::start(r, t0);
  const auto b = watch::start(r, t0 + 2s);
  EXPECT_FALSE(watch::arrive(r, a));
  EXPECT_TRUE(r.rescan_running);  // b still awaited
  watch::reset(r);
  EXPECT_FALSE(watch::arrive(r, b));
  EXPECT_FALSE(r.rescan_running);
  EXPECT_FALSE(r.rescan_started);
}

TEST(WatchPump, ActivationNeverGivesUpAndKeepsTheSpacing) {
  watch::Rescans r;
  EXPECT_FALSE(watch::may_start_automatic(r, false, t0));
  EXPECT_TRUE(watch::may_start_automatic(r, true, t0));
  watch::start(r, t0);
  EXPECT_FALSE(watch::may_start_automatic(r, true, t0 + 500s));
  EXPECT_TRUE(r.rescan_running);
}

}  // namespace
