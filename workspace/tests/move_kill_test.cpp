// The move of the projects folder killed partway: a library of fifty projects is moved back and
// forth by child processes each killed before one of its changes to the disk, a hundred times.
// After every kill each project is whole at its old or its new place and the registry names a
// place that holds it whole; a run that is not killed finishes the move, old copies and hidden
// leftovers included. Slow.

#include <functional>
#include <map>

#include "common/ident.h"
#include "common/tests/killed_child.h"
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

// The move as the work of a child whose changes to the disk are counted from its start.
std::function<bool()> counted_move_to(const fs::path& target) {
  return [target] {
    tsm_test::count_changes_from_here();
    return static_cast<bool>(move_to(target));
  };
}

}  // namespace

TEST_F(Library, AMoveKilledAtAnyMomentLosesNoProjectAndARerunFinishesIt) {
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
  if (const std::string& refused = tsm_test::tracing_refused(); !refused.empty()) {
    const tsm_test::KilledRun run = tsm_test::run_killed_as_work_returns([&] { return static_cast<bool>(move_to(places[1])); });
    ASSERT_TRUE(run.finished && run.killed);
    EXPECT_EQ(location::projects_dir(), places[1]);
    for (const std::string& row : registered()) EXPECT_EQ(fs::path(row).parent_path(), places[1]) << row;
    for (const auto& [name, files] : expected) {
      EXPECT_EQ(hashes_of(places[1] / name), files) << name;
      EXPECT_FALSE(fs::exists(places[0] / name)) << name;
    }
    EXPECT_FALSE(fs::exists(places[1] / ".tessomar-migrating"));
    GTEST_SKIP() << refused << ": the move ran whole and was killed as it returned; the kills before each of "
                 << "its changes did not run";
  }

  // How many changes to the disk one whole move makes, so the kills can be spread across all of
  // one: every round kills its run before a change of its own, spaced evenly over a whole move and
  // taken in a fixed shuffled order (a run that resumes an interrupted move has fewer to make).
  const tsm_test::KilledRun first = tsm_test::run_killed_at_change(counted_move_to(places[1]), std::nullopt);
  ASSERT_TRUE(first.finished);
  ASSERT_GT(first.changes, 0);
  ASSERT_TRUE(move_to(places[0]));
  const auto kill_at = [&](int round) {
    return static_cast<int>(static_cast<long long>(round * 37 % kKills) * first.changes / kKills);
  };

  // Each kill interrupts a run; the next run into the same place resumes it. After every tenth
  // kill, and whenever a run got to its end before its kill, a run without a kill must finish the
  // move, and the next rounds move the library back.
  int from = 0;
  int finished_before_kill = 0;
  for (int round = 0; round < kKills; ++round) {
    const fs::path& target = places[1 - from];
    const tsm_test::KilledRun run = tsm_test::run_killed_at_change(counted_move_to(target), kill_at(round));
    const bool finished = run.finished;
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
