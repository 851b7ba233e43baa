// The move of the projects folder killed at random moments: a library of fifty projects is moved
// back and forth by child processes killed partway, a hundred times. After every kill each project
// is whole at its old or its new place and the registry names a place that holds it whole; a run
// that is not killed finishes the move, old copies and hidden leftovers included. Slow.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "common/ident.h"
#include "workspace/location.h"
#include "workspace/migrate.h"
#include "workspace/tests/library_fixture.h"

using namespace tessomar_workspace;
using tsm_test::Library;
using tsm_test::write_file;

namespace {

constexpr int kProjects = 50;
constexpr int kKills = 100;

// The SHA-256 of every file below a folder, the busy lock aside (it is made by whoever takes it).
std::map<std::string, std::string> hashes_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || it->path().filename() == "busy.lock") continue;
    auto sha = tessomar_common::sha256_file(it->path());
    out[it->path().lexically_relative(root).string()] = sha ? *sha : "unreadable";
  }
  return out;
}

tessomar_common::Result<MoveReport> move_to(const fs::path& target) {
  MoveProgress progress;
  return projects_move_to(target, progress, [] { return false; });
}

}  // namespace

TEST_F(Library, AMoveKilledAtAnyMomentLosesNoProjectAndARerunFinishesIt) {
  std::mt19937 rng(36);
  std::map<std::string, std::map<std::string, std::string>> expected;  // by folder name
  for (int i = 0; i < kProjects; ++i) {
    const fs::path root = make("书" + std::to_string(i));
    for (int f = 0; f < 3; ++f) {
      std::string text;
      for (int line = 0; line < 40 + (i * 7 + f) % 60; ++line) text += "第" + std::to_string(i) + "本第" + std::to_string(f) + "篇。\n";
      write_file(root / ("篇" + std::to_string(f) + ".md"), text);
    }
    expected[root.filename().string()] = hashes_of(root);
  }
  const fs::path places[2] = {lib(), fs::canonical(dir.path()) / "另一处"};

  // How long one whole move takes here, so the kills land across the whole of one. The fastest of
  // a few round trips: one slowed by a busy machine would put most kills after the move's end.
  auto one_move = std::chrono::steady_clock::duration::max();
  for (int trip = 0; trip < 3; ++trip) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(move_to(places[1]));
    ASSERT_TRUE(move_to(places[0]));
    one_move = std::min(one_move, (std::chrono::steady_clock::now() - started) / 2);
  }
  std::uniform_int_distribution<long long> at(0, std::chrono::duration_cast<std::chrono::microseconds>(one_move).count());

  // Each kill interrupts a run; the next run into the same place resumes it. After every tenth
  // kill, and whenever a run got to its end before its kill, a run without a kill must finish the
  // move, and the next rounds move the library back.
  int from = 0;
  int finished_before_kill = 0;
  for (int round = 0; round < kKills; ++round) {
    const fs::path& target = places[1 - from];
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(move_to(target) ? 0 : 1);
    std::this_thread::sleep_for(std::chrono::microseconds(at(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    finished_before_kill += finished;

    std::vector<std::string> rows = registered();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kProjects)) << "round " << round;
    for (const std::string& row : rows) {
      const std::string name = fs::path(row).filename().string();
      ASSERT_EQ(expected.count(name), 1u) << row;
      EXPECT_EQ(hashes_of(row), expected[name]) << "round " << round << ": the registry names " << row;
    }
    for (const auto& [name, files] : expected) {
      const bool at_old = hashes_of(places[from] / name) == files;
      const bool at_new = hashes_of(target / name) == files;
      EXPECT_TRUE(at_old || at_new) << "round " << round << ": " << name;
    }
    if (!finished && round % 10 != 9) continue;

    auto rerun = move_to(target);
    ASSERT_TRUE(rerun) << "round " << round << ": " << rerun.error().to_string();
    EXPECT_TRUE(rerun->warnings.empty()) << "round " << round << ": " << rerun->warnings.front();
    EXPECT_EQ(location::projects_dir(), target);
    for (const auto& [name, files] : expected) {
      EXPECT_EQ(hashes_of(target / name), files) << "round " << round << ": " << name;
      EXPECT_FALSE(fs::exists(places[from] / name)) << "round " << round << ": " << name;
    }
    for (const auto& entry : fs::directory_iterator(places[from])) {
      EXPECT_EQ(entry.path().filename().string().rfind(".tessomar-", 0), std::string::npos)
          << "round " << round << ": left behind " << entry.path();
    }
    EXPECT_FALSE(fs::exists(target / ".tessomar-migrating"));
    from = 1 - from;
  }
  // Most kills must have landed inside a move for the test to mean anything.
  EXPECT_LT(finished_before_kill, kKills / 2);
}
