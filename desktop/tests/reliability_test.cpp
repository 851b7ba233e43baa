/*
 * Checks how the app notices a stalled main thread and what it writes to its log files when
 * something goes wrong. The watchdog and the parser of the hang setting are pure steps fed with
 * plain numbers and text, so no test has to wait for a real stall. The log tests write through
 * log_line into a temporary data root and read the files back. The last test crashes a forked
 * child and reads the entry it left in the same root.
 */
#include <QCoreApplication>

#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/app/reliability.h"
#include "desktop/tests/fixture.h"

namespace reliability {
namespace {

using tsm_desktop_test::QtEnv;
namespace fs = std::filesystem;

TEST(Watchdog, OneStallGivesOneLineAndItsRecoveryOneMore) {
  struct Tick {
    std::uint64_t now;
    std::uint64_t beat;
    const char* line;  // null: nothing written
  };
  // The ticks share one state, so their order matters. The stall line comes when the lag reaches
  // 2000, at 3000 − 1000, and stays silent until a newer beat arrives. The recovery line counts
  // from the last beat before the stall to the newer one: 4000 − 1000 = 3000, and later 7400 −
  // 4500 = 2900.
  const Tick ticks[] = {
      {500, 0, nullptr},        // no beat recorded yet
      {1000, 1000, nullptr},
      {1500, 1000, nullptr},
      {2999, 1000, nullptr},    // lag 1999: below the threshold
      {3000, 1000, "主线程无响应已超 2000ms（阈值 2000ms）"},
      {3500, 1000, nullptr},    // still stalled: nothing more
      {4000, 1000, nullptr},
      {4250, 4000, "主线程已恢复·本次卡顿约 3000ms"},
      {4750, 4500, nullptr},
      {7000, 4500, "主线程无响应已超 2500ms（阈值 2000ms）"},
      {7500, 7400, "主线程已恢复·本次卡顿约 2900ms"},
  };
  WatchState state;
  for (const Tick& t : ticks) {
    std::optional<std::string> line = watchdog_step(state, t.now, t.beat);
    if (t.line == nullptr) {
      EXPECT_FALSE(line.has_value()) << t.now << ": " << line.value_or("");
    } else {
      EXPECT_EQ(line.value_or("<none>"), t.line) << t.now;
    }
  }
}

// Both times are unsigned, so a plain 100 − 5000 would wrap round to a huge lag and report a
// stall.
TEST(Watchdog, ABeatAheadOfTheClockCountsAsNoLag) {
  WatchState state;
  EXPECT_FALSE(watchdog_step(state, 100, 5000).has_value());
  EXPECT_FALSE(state.stalled);
}

TEST(InjectedHang, OnlyAPlainPositiveDecimalAsksForAStall) {
  // The long number is 2 to the power of 64, one more than the type can hold, and must be refused
  // rather than wrapped to 0.
  const std::pair<std::optional<std::string_view>, std::optional<std::uint64_t>> cases[] = {
      {"2500", 2500}, {"+2500", 2500}, {"1", 1},          {"0", std::nullopt},  {"-5", std::nullopt},
      {"2500ms", std::nullopt},        {"2.5", std::nullopt}, {"", std::nullopt}, {" 5", std::nullopt},
      {"+", std::nullopt},             {"++5", std::nullopt}, {"18446744073709551616", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(parse_inject_hang(value), want) << value.value_or("<unset>");
  }
}

TEST(LogLine, WritesOneBracketedLineIntoAPrivateFile) {
  QtEnv env;
  log_line("hangs.log", "主线程已恢复·本次卡顿约 3000ms");
  fs::path file = env.tmp / "root/logs/hangs.log";
  std::string text = tsm_test::read_file(file);
  // The pattern covers the whole text, so a second line or a missing line end fails as well.
  std::regex form(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] v[0-9.]+ 主线程已恢复·本次卡顿约 3000ms\n$)");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LogLine, RotatesOnlyAFileOverHalfAMebibyte) {
  QtEnv env;
  fs::path logs = env.tmp / "root/logs";
  fs::create_directories(logs);
  fs::path file = logs / "panics.log";
  fs::path older = logs / "panics.log.1";

  // Exactly 512 × 1024 bytes is not over the limit, so the line is appended to the same file and
  // no older generation appears.
  tsm_test::write_file(file, std::string(524288, 'a'));
  log_line("panics.log", "第一条");
  EXPECT_FALSE(fs::exists(older));
  EXPECT_GT(fs::file_size(file), 524288u);

  // One byte more rotates. The size of 524289 afterwards shows that the earlier generation was
  // replaced by the full file, and the new file holds just the one line.
  tsm_test::write_file(older, "an older generation");
  tsm_test::write_file(file, std::string(524289, 'b'));
  log_line("panics.log", "第二条");
  ASSERT_TRUE(fs::exists(older));
  EXPECT_EQ(fs::file_size(older), 524289u);
  std::string fresh = tsm_test::read_file(file);
  EXPECT_NE(fresh.find("第二条"), std::string::npos);
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '\n'), 1);
}

TEST(LogLine, AMissingDataRootLosesTheLineQuietly) {
  QtEnv env;
  tsm_test::write_file(env.tmp / "root", "a file where the data root should be");
  log_line("hangs.log", "x");  // must neither throw nor crash
  EXPECT_EQ(tsm_test::read_file(env.tmp / "root"), "a file where the data root should be");
}

TEST(PanicLog, ACrashingProcessLeavesOneEntryWithItsBacktrace) {
  QtEnv env;
  // A forked child (not a re-run of the test) so it writes under this test's data root.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        init(*QCoreApplication::instance());
        std::thread([] {
          set_thread_label("卡片读取");
          throw std::runtime_error("读不到卡片 a.md");
        }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  std::string text = tsm_test::read_file(env.tmp / "root/logs/panics.log");
  std::size_t entries = 0;
  for (std::size_t at = text.find("panic 于 "); at != std::string::npos; at = text.find("panic 于 ", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << text;
  EXPECT_NE(text.find("（线程 卡片读取）：读不到卡片 a.md\n"), std::string::npos) << text;
  // The backtrace follows the message: numbered frames.
  EXPECT_NE(text.find("  0: "), std::string::npos) << text;
  // Searching backwards from position 0 can match only at the start, so this checks that the file
  // begins with the bracketed time.
  EXPECT_EQ(text.rfind("[", 0), 0u);
}

}  // namespace
}  // namespace reliability
