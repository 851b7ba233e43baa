// How long ago a moment was, at the edges of each step, in both languages and a fixed time zone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "desktop/i18n/i18n.h"
#include "desktop/i18n/relative_time.h"

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

struct RelativeTime : ::testing::Test {
  std::string saved_tz = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  bool had_tz = std::getenv("TZ") != nullptr;
  RelativeTime() {
    // Eight hours east of UTC: a moment late on the 6th in UTC is the 7th there.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  ~RelativeTime() override {
    if (had_tz) {
      setenv("TZ", saved_tz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    i18n::EN = false;
  }
};

TEST_F(RelativeTime, EachStepStartsAtItsEdgeAndAWeekShowsTheLocalDate) {
  // 2025-03-06 20:00 UTC, 2025-03-07 04:00 in the zone.
  const std::int64_t at = 1741291200000;
  const struct {
    std::int64_t now;
    const char* en;
    const char* zh;
  } cases[] = {
      {at - 5 * kDay, "just now", "\u521a\u521a"},  // in the future
      {at, "just now", "\u521a\u521a"},
      {at + kMinute - 1, "just now", "\u521a\u521a"},
      {at + kMinute, "1 min ago", "1 \u5206\u949f\u524d"},
      {at + kHour - 1, "59 min ago", "59 \u5206\u949f\u524d"},
      {at + kHour, "1 h ago", "1 \u5c0f\u65f6\u524d"},
      {at + kDay - 1, "23 h ago", "23 \u5c0f\u65f6\u524d"},
      {at + kDay, "1 d ago", "1 \u5929\u524d"},
      {at + 6 * kDay + 23 * kHour, "6 d ago", "6 \u5929\u524d"},
      {at + 7 * kDay, "2025-03-07", "2025-03-07"},
  };
  for (const auto& c : cases) {
    i18n::EN = true;
    EXPECT_EQ(i18n::synced_ago_text(at, c.now), c.en) << c.now - at;
    i18n::EN = false;
    EXPECT_EQ(i18n::synced_ago_text(at, c.now), c.zh) << c.now - at;
  }
}

TEST_F(RelativeTime, NoMomentAndMomentsAtTheEndsOfTheRange) {
  i18n::EN = true;
  EXPECT_EQ(i18n::synced_ago_text(std::nullopt, 0), "time unknown");
  // Before 1970: the date is still the local one (1969-12-31 16:00 UTC is 1970-01-01 00:00 here).
  EXPECT_EQ(i18n::synced_ago_text(-8 * kHour, 30 * kDay), "1970-01-01");
  // The difference cannot be held: it saturates instead of wrapping round to "just now".
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::string far = i18n::synced_ago_text(lowest, std::numeric_limits<std::int64_t>::max());
  EXPECT_NE(far, "just now");
  EXPECT_FALSE(far.empty());
}

// The history panel's "how long ago", which counts elapsed time only.
TEST(ElapsedText, HumanizeBoundaries) {
  i18n::EN = true;
  const struct {
    std::uint64_t ms;
    const char* want;
  } cases[] = {
      {0, "Just now"},           {59'999, "Just now"},       {60'000, "1 minute ago"},
      {3'599'999, "59 minutes ago"}, {3'600'000, "1 hour ago"}, {86'399'999, "23 hours ago"},
      {86'400'000, "1 day ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(i18n::humanize(c.ms), c.want) << c.ms;
  i18n::EN = false;
}

}  // namespace
