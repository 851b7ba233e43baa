// The one real-time test of the hang watchdog: an injected stall of the UI thread is logged as one
// stall line and one recovery line.

#include <QCoreApplication>
#include <QTest>

#include <regex>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/app/reliability.h"
#include "desktop/tests/fixture.h"

namespace reliability {
namespace {

TEST(HangWatchdog, AnInjectedStallIsLoggedOnceWithItsRecovery) {
  tsm_desktop_test::QtEnv env;
  tsm_test::EnvScope hang{{"TESSOMAR_INJECT_HANG_MS", "+2500"}};
  init(*QCoreApplication::instance());
  // The stall starts 3 s after start and lasts 2.5 s; the recovery line follows within a beat and
  // a watchdog period (a loaded machine may take longer).
  std::filesystem::path log = env.tmp / "root/logs/hangs.log";
  bool recovered = QTest::qWaitFor(
      [&] {
        return std::filesystem::exists(log) &&
               tsm_test::read_file(log).find("主线程已恢复") != std::string::npos;
      },
      20000);
  QTest::qWait(600);  // one more watchdog period: nothing further may be written
  set_shutting_down();
  ASSERT_TRUE(recovered);
  std::string text = tsm_test::read_file(log);
  std::smatch m;
  std::regex form(R"(^\[[^\]]+\] v[0-9.]+ 主线程无响应已超 (\d+)ms（阈值 2000ms）\n\[[^\]]+\] v[0-9.]+ 主线程已恢复·本次卡顿约 (\d+)ms\n$)");
  ASSERT_TRUE(std::regex_match(text, m, form)) << text;
  // How much later than these the lines come depends on the machine's load; the steps of the
  // watchdog are timed exactly with a manual clock in reliability_test.cpp.
  EXPECT_GE(std::stoi(m[1]), 2000);
  EXPECT_GE(std::stoi(m[2]), 2500);
}

}  // namespace
}  // namespace reliability
