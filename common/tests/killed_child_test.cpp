// The killed child of the crash tests: a kill before change n leaves exactly the first n changes,
// whichever kind they are; without tracing, the child is killed as its work returns.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/killed_child.h"
#include "common/tests/support.h"
#include "platform/fd.h"

namespace {

namespace fs = std::filesystem;

// Six changes of different kinds, in order: a file created, written, renamed, a folder made, a
// link and a removal. Writes to a pipe are not changes.
bool six_changes(const fs::path& dir) {
  std::optional<platform::Pipe> pipe = platform::make_pipe(O_CLOEXEC);
  if (!pipe) return false;
  tsm_test::count_changes_from_here();
  const std::string a = (dir / "a").string(), b = (dir / "b").string();
  platform::Fd fd(::open(a.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid() || ::write(pipe->write.get(), "x", 1) != 1 || ::write(fd.get(), "text", 4) != 4) return false;
  fd.reset();
  return ::rename(a.c_str(), b.c_str()) == 0 && ::mkdir((dir / "c").c_str(), 0700) == 0 &&
         ::link(b.c_str(), (dir / "d").c_str()) == 0 && ::unlink(b.c_str()) == 0;
}

// What the folder holds after the first n changes of six_changes.
std::vector<std::string> after(int n) {
  const std::vector<std::vector<std::string>> states = {
      {}, {"a:"}, {"a:text"}, {"b:text"}, {"b:text", "c/"}, {"b:text", "c/", "d:text"}, {"c/", "d:text"}};
  return states[static_cast<std::size_t>(n)];
}

std::vector<std::string> contents(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    out.push_back(entry.is_directory() ? name + "/" : name + ":" + tsm_test::read_file(entry.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(KilledChild, AKillBeforeChangeNLeavesExactlyTheFirstN) {
  if (const std::string& refused = tsm_test::tracing_refused(); !refused.empty()) GTEST_SKIP() << refused;
  tsm_test::TempDir tmp;
  const fs::path whole = tmp / "whole";
  fs::create_directory(whole);
  const tsm_test::KilledRun full = tsm_test::run_killed_at_change([&] { return six_changes(whole); }, std::nullopt);
  ASSERT_TRUE(full.finished);
  EXPECT_EQ(full.changes, 6);
  EXPECT_EQ(contents(whole), after(6));
  for (int n = 0; n < 6; ++n) {
    const fs::path dir = tmp / std::to_string(n);
    fs::create_directory(dir);
    const tsm_test::KilledRun run = tsm_test::run_killed_at_change([&] { return six_changes(dir); }, n);
    EXPECT_TRUE(run.killed && !run.finished) << n;
    EXPECT_EQ(run.changes, n);
    EXPECT_EQ(contents(dir), after(n)) << "killed before change " << n;
  }
}

TEST(KilledChild, WithoutTracingTheChildIsKilledAsItsWorkReturns) {
  const tsm_test::KilledRun yes = tsm_test::run_killed_as_work_returns([] { return true; });
  EXPECT_TRUE(yes.finished && yes.killed);
  const tsm_test::KilledRun no = tsm_test::run_killed_as_work_returns([] { return false; });
  EXPECT_TRUE(!no.finished && no.killed);
}

}  // namespace
