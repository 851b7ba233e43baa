// The one real-time test of the hang watchdog: an injected stall of the UI thread is logged as one
// stall line and one recovery line.

#include <QCoreApplication>
#include <QTest>

#include <regex>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/reliability.h"
#include "desktop/tests/fixture.h"

namespace reliability {
namespace {

TEST(HangWatchdog, AnInjectedStallIsLoggedOnceWithItsRecovery) {
  tsm_desktop_test::QtEnv env;
  tsm_test::EnvScope hang{{"TESSOMAR_INJECT_HANG_MS", "+2500"}};
  init(*QCoreApplication::instance());
  // The stall starts 3 s after start and lasts 2.5 s; the recovery line follows within a beat and
  // a watchdog period.
  QTest::qWait(7000);
  set_shutting_down();
  std::string text = tsm_test::read_file(env.tmp / "root/logs/hangs.log");
  std::smatch m;
  std::regex form(R"(^\[[^\]]+\] v[0-9.]+ 主线程无响应已超 (\d+)ms（阈值 2000ms）\n\[[^\]]+\] v[0-9.]+ 主线程已恢复·本次卡顿约 (\d+)ms\n$)");
  ASSERT_TRUE(std::regex_match(text, m, form)) << text;
  int lag = std::stoi(m[1]);
  int stall = std::stoi(m[2]);
  EXPECT_GE(lag, 2000);
  EXPECT_LE(lag, 2600);
  EXPECT_GE(stall, 2500);
  EXPECT_LE(stall, 3200);
}

}  // namespace
}  // namespace reliability
