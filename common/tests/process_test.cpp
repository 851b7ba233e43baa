#include "common/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/tests/support.h"

namespace {

using namespace std::chrono_literals;
namespace process = tessomar_common::process;
using Clock = std::chrono::steady_clock;

process::Child sh(const std::string& script, process::Stdin input = process::Stdin::null) {
  auto child = process::spawn("/bin/sh", {"-c", script}, input);
  EXPECT_TRUE(child.ok()) << (child ? "" : child.error().to_string());
  return std::move(child).value();
}

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether the child is reaped by now or, when a reaper thread has it, once that thread gets to it.
bool gone_in_the_end(pid_t pid) {
  for (int i = 0; i < 3000 && !gone(pid); ++i) std::this_thread::sleep_for(20ms);
  return gone(pid);
}

TEST(Process, DrainStopsAtTheCapAndCountsAnExactFillAsCut) {
  struct Case {
    std::string output;
    std::size_t cap;
    std::string want;
    bool truncated;
  };
  const Case cases[] = {
      {"0123456789", 64, "0123456789", false},
      {"0123456789", 10, "0123456789", true},
      {"0123456789abc", 10, "0123456789", true},
      {"", 10, "", false},
  };
  for (const auto& c : cases) {
    auto child = sh("printf %s '" + c.output + "'");
    auto drain = process::drain_thread(std::move(child.out), c.cap);
    auto got = process::join_drain(drain);
    ASSERT_TRUE(got) << c.output;
    EXPECT_EQ(got->bytes, c.want) << c.output;
    EXPECT_EQ(got->truncated, c.truncated) << c.output;
    EXPECT_TRUE(process::wait_blocking(child.pid).ok());
  }
}

TEST(Process, WaitReportsAnExitBeforeItsDeadline) {
  // An exit that has happened is seen by the first look, even with no time left.
  {
    auto child = sh("exit 3");
    const pid_t pid = child.pid;
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);  // ended, not reaped
    auto status = process::wait_with_deadline_until(std::move(child), 0s, nullptr);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->describe(), "exit status: 3");
    EXPECT_TRUE(gone(pid));
  }
  // One that comes later is seen by a later look.
  auto child = sh("sleep 0.02; exit 3");
  const pid_t pid = child.pid;
  auto status = process::wait_with_deadline_until(std::move(child), std::chrono::hours(1), nullptr);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->success());
  EXPECT_EQ(status->describe(), "exit status: 3");
  EXPECT_TRUE(gone(pid));
}

// The children outlast the test's own time limit, so a wait that comes back at all was ended by its
// deadline or its cancel.
TEST(Process, DeadlineAndCancelKillAndReapTheChild) {
  {
    auto child = sh("exec sleep 3600");
    const pid_t pid = child.pid;
    auto start = Clock::now();
    EXPECT_FALSE(process::wait_with_deadline_until(std::move(child), 150ms, nullptr));
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_TRUE(gone_in_the_end(pid));
  }
  {
    auto child = sh("exec sleep 3600");
    const pid_t pid = child.pid;
    auto cancel = process::make_cancel_flag();
    std::thread setter([cancel] {
      std::this_thread::sleep_for(100ms);
      cancel->store(true);
    });
    EXPECT_FALSE(process::wait_with_deadline_until(std::move(child), std::chrono::hours(1), cancel));
    setter.join();
    EXPECT_TRUE(gone_in_the_end(pid));
  }
}

TEST(Process, FeedWritesTheTextAndOneLineFeedThenCloses) {
  for (std::string text : {"", "abc", "两行\n文字"}) {
    auto child = sh("cat", process::Stdin::pipe);
    auto drain = process::drain_thread(std::move(child.out), 1024);
    EXPECT_TRUE(process::feed(std::move(child.in), text));
    EXPECT_EQ(process::join_drain(drain)->bytes, text + "\n");
    EXPECT_TRUE(process::wait_blocking(child.pid)->success());
  }
  auto child = sh("exit 0", process::Stdin::pipe);
  EXPECT_TRUE(process::wait_blocking(child.pid).ok());
  EXPECT_FALSE(process::feed(std::move(child.in), "nobody reads this"));
}

TEST(Process, ReapLatchAndReaperThread) {
  process::ReapLatch set_before;
  set_before.set();
  EXPECT_TRUE(set_before.wait_timeout(0s));  // no time to wait: a set latch answers at once

  process::ReapLatch never;
  auto start = Clock::now();
  EXPECT_FALSE(never.wait_timeout(60ms));
  EXPECT_GE(Clock::now() - start, 60ms);

  // With no grace at all the killed child goes straight to a reaper thread.
  auto child = sh("exec sleep 30");
  const pid_t pid = child.pid;
  process::kill_and_reap(std::move(child), 0ms);
  EXPECT_TRUE(gone_in_the_end(pid));

  auto latch = std::make_shared<process::ReapLatch>();
  auto quick = sh("exit 0");
  process::detach_reap(std::move(quick), latch);
  EXPECT_TRUE(latch->wait_timeout(60s));
}

TEST(Process, MissingOrRelativeProgramFailsToStart) {
  for (const char* program : {"/nonexistent/tessomar", "tessomar", ""}) {
    auto child = process::spawn(program, {}, process::Stdin::null);
    ASSERT_FALSE(child.ok()) << program;
    EXPECT_EQ(child.error().errnum(), ENOENT) << program;
  }
}

TEST(Process, ChildKeepsOnlyItsStandardStreamsAndDefaultSigpipe) {
  std::optional<platform::Pipe> leaked = platform::make_pipe(0);  // deliberately without close-on-exec
  ASSERT_TRUE(leaked);
  const std::string leaked_ends[] = {std::to_string(leaked->read.get()), std::to_string(leaked->write.get())};
  auto child = sh("ls /proc/$$/fd; grep SigIgn /proc/$$/status");
  auto drain = process::drain_thread(std::move(child.out), 65536);
  std::string out = process::join_drain(drain)->bytes;
  EXPECT_TRUE(process::wait_blocking(child.pid).ok());
  leaked.reset();

  std::istringstream lines(out);
  std::string line;
  unsigned long long ignored = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line, leaked_ends[0]);
    EXPECT_NE(line, leaked_ends[1]);
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << out;

  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

// A test (or the window, handing over an activation token) changes the environment while other
// threads start children; with the changes and the starts kept apart the sanitizer finds no start
// reading an environment that was freed under it, and every child sees a whole variable.
TEST(Process, ChildrenStartWhileTheEnvironmentChanges) {
  std::atomic<bool> done = false;
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      tsm_test::EnvScope scope;
      scope.set("TSM_PROCESS_TEST_" + std::to_string(i % 64), std::string(64 + i % 64, 'x'));
    }
  });
  for (int i = 0; i < 30; ++i) {
    process::Child child = sh("test \"${TSM_PROCESS_TEST_1:-}\" = '' || test ${#TSM_PROCESS_TEST_1} -eq 65");
    process::Drain out = process::drain_thread(std::move(child.out), 1024);
    process::Drain err = process::drain_thread(std::move(child.err), 1024);
    const std::optional<process::ExitStatus> status = process::wait_with_deadline_until(std::move(child), 1h, nullptr);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success()) << status->describe();
    (void)process::join_drain(out);
    (void)process::join_drain(err);
  }
  done = true;
  changer.join();
}

}  // namespace
