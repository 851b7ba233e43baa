/*
 * Checks the time texts against fixed moments, with the process's time zone set for each test that
 * formats a time, so the results do not depend on the machine's zone. The current time is passed
 * in as an argument, which lets a test choose the current year.
 */
#include "desktop/timeline/history_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"

namespace {

using namespace tessomar_desktop::timeline;

struct LocalZone {
  tsm_test::EnvScope tz;
  // `tz` is initialised before the body runs, so `tzset()` reads the zone just put in place.
  explicit LocalZone(const char* zone) : tz({{"TZ", zone}}) { tzset(); }
  ~LocalZone() { tzset(); }
};

// 2025-03-05 09:07 UTC and 2024-12-31 23:59 UTC, in milliseconds.
constexpr std::int64_t kMarch5 = 1741165620000;
constexpr std::int64_t kNewYearsEve = 1735689540000;

TEST(HistoryText, ExactTimeShowsTheYearOnlyOutsideTheCurrentOne) {
  LocalZone zone("UTC");
  EXPECT_EQ(exact_time(kMarch5, kMarch5 + 1000), "03-05 09:07");
  // One minute after 23:59 it is already 2025, so the moment's year shows.
  EXPECT_EQ(exact_time(kNewYearsEve, kNewYearsEve + 60'000), "2024-12-31 23:59");
  EXPECT_EQ(exact_time(moment_ms(-5), kMarch5), "1970-01-01 00:00");
  EXPECT_EQ(exact_time(std::nullopt, kMarch5), "");
}

TEST(HistoryText, MomentsOfOneMinuteReadApartByTheirSeconds) {
  LocalZone zone("UTC");
  // The first two share 09:07 and gain seconds; 09:06 stands alone and stays short.
  const std::vector<std::optional<std::int64_t>> moments = {kMarch5 + 42'000, kMarch5 + 5'000, kMarch5 - 60'000, std::nullopt};
  EXPECT_EQ(exact_times(moments, kMarch5 + 50'000),
            (std::vector<std::string>{"03-05 09:07:42", "03-05 09:07:05", "03-05 09:06", ""}));
}

TEST(HistoryText, ExactTimeFollowsTheLocalZone) {
  LocalZone zone("Asia/Shanghai");
  // 23:59 UTC on New Year's Eve is already 07:59 on the first of January in Shanghai.
  EXPECT_EQ(exact_time(kNewYearsEve, kMarch5), "01-01 07:59");
}

TEST(HistoryText, MomentMillisecondsStayWithinRange) {
  EXPECT_EQ(moment_ms(-5), 0);
  EXPECT_EQ(moment_ms(12), 12'000);
  EXPECT_EQ(moment_ms(std::numeric_limits<std::int64_t>::max()), std::nullopt);
  // The greatest number of seconds whose milliseconds still fit.
  EXPECT_EQ(moment_ms(9'223'372'036'854'775), 9'223'372'036'854'775'000);
}

}  // namespace
