// The card write the editor's autosave uses, under abuse: a writer killed before each of its changes
// to the disk in turn, and another program changing the same card while the editor saves, a
// thousand times. Slow.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "common/ident.h"
#include "common/tests/killed_child.h"
#include "common/tests/support.h"
#include "common/utf8.h"
#include "platform/fd.h"
#include "project/project.h"

namespace tessomar_project {
namespace {

namespace fs = std::filesystem;
using ops::BodyWriteOutcome;

constexpr int kRounds = 1000;

// Draft n of the card: a few to several dozen kilobytes of Chinese prose.
std::string draft(std::uint64_t n) {
  std::string text = "第" + std::to_string(n) + "稿\n";
  const std::uint64_t lines = 40 + (n * 7919) % 600;
  for (std::uint64_t i = 0; i < lines; ++i) text += "这一行属于第" + std::to_string(n) + "稿，写到第" + std::to_string(i) + "行。\n";
  return text;
}

std::string card_id(const Project& p, std::string_view title) {
  for (const auto& c : p.list_cards()) {
    if (c.title == title) return c.id;
  }
  return {};
}

fs::path make_book(const fs::path& root, const std::string& first_text) {
  EXPECT_TRUE(Project::write_scaffold(root, "书"));
  tsm_test::write_file(root / "甲.md", first_text);
  return root / "甲.md";
}

// The killed writer: saves draft after draft through the checked write, from the one after
// `on_disk` up to draft `last` (none: for ever), telling the parent the number of each draft once
// its write has returned. Its changes to the disk are counted from its first save.
bool save_drafts(const fs::path& root, std::uint64_t on_disk, std::optional<std::uint64_t> last, int acks) {
  auto p = Project::open_impl(root, false);
  if (!p) return false;
  const std::string id = card_id(*p, "甲");
  std::optional<std::string> baseline = tessomar_common::fingerprint_text(draft(on_disk));
  tsm_test::count_changes_from_here();
  for (std::uint64_t n = on_disk + 1; !last || n <= *last; ++n) {
    auto out = p->set_body_checked(id, draft(n), baseline);
    if (!out || !std::holds_alternative<BodyWriteOutcome::Written>(out->v)) return false;
    baseline = std::get<BodyWriteOutcome::Written>(out->v).fingerprint;
    if (::write(acks, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return false;
  }
  return true;
}

TEST(SaveCrashSafety, AWriterKilledAtAnyStepLeavesTheLastSavedTextOrTheNextWhole) {
  tsm_test::TempDir tmp;
  const fs::path root = tmp / "书";
  const fs::path card = make_book(root, draft(0));
  if (const std::string& refused = tsm_test::tracing_refused(); !refused.empty()) {
    std::optional<platform::Pipe> acks = platform::make_pipe(O_CLOEXEC);
    ASSERT_TRUE(acks);
    const tsm_test::KilledRun run =
        tsm_test::run_killed_as_work_returns([&] { return save_drafts(root, 0, 3, acks->write.get()); });
    ASSERT_TRUE(run.finished && run.killed);
    EXPECT_EQ(tsm_test::read_file(card), draft(3));
    auto reopened = Project::open_impl(root, false);
    ASSERT_TRUE(reopened) << reopened.error().to_string();
    EXPECT_EQ(reopened->list_cards().size(), 1u) << "a leftover temporary file became a card";
    GTEST_SKIP() << refused << ": the writer saved three drafts and was killed as it returned; the kills before "
                 << "each of its changes did not run";
  }
  // How many changes to the disk one save makes: each round's writer goes on from the draft the
  // round before left and is killed before the next of them in turn, or (the last step) once that
  // whole save is done, before the next one's first change; every step ten times.
  int span = 0;
  {
    const fs::path probe = tmp / "量";
    make_book(probe, draft(0));
    std::optional<platform::Pipe> acks = platform::make_pipe(O_CLOEXEC);
    ASSERT_TRUE(acks);
    const tsm_test::KilledRun one =
        tsm_test::run_killed_at_change([&] { return save_drafts(probe, 0, 1, acks->write.get()); }, std::nullopt);
    ASSERT_TRUE(one.finished);
    ASSERT_GT(one.changes, 0);
    span = one.changes;
  }
  const int steps = span + 1;
  const int rounds = 10 * steps;
  std::uint64_t on_disk = 0;
  int unacknowledged = 0;  // kills after a write landed and before the writer could say so
  for (int round = 0; round < rounds; ++round) {
    std::optional<platform::Pipe> acks = platform::make_pipe(O_CLOEXEC);
    ASSERT_TRUE(acks);
    const tsm_test::KilledRun run = tsm_test::run_killed_at_change(
        [&] { return save_drafts(root, on_disk, std::nullopt, acks->write.get()); }, round % steps);
    ASSERT_TRUE(run.killed) << "round " << round << ": the writer stopped by itself";
    acks->write.reset();
    std::uint64_t saved = on_disk, n = 0;
    while (::read(acks->read.get(), &n, sizeof n) == static_cast<ssize_t>(sizeof n)) saved = n;

    const std::string text = tsm_test::read_file(card);
    ASSERT_TRUE(tessomar_common::utf8::is_valid(text)) << "round " << round;
    if (text == draft(saved)) {
      on_disk = saved;
    } else {
      ASSERT_EQ(text, draft(saved + 1)) << "round " << round << ": neither draft " << saved << " nor the next";
      on_disk = saved + 1;
      ++unacknowledged;
    }
  }
  std::printf("%d kills over %d steps, %d of them between a write and its acknowledgement; %llu drafts saved\n",
              rounds, steps, unacknowledged, static_cast<unsigned long long>(on_disk));
  auto reopened = Project::open_impl(root, false);
  ASSERT_TRUE(reopened) << reopened.error().to_string();
  const auto cards = reopened->list_cards();
  ASSERT_EQ(cards.size(), 1u) << "a leftover temporary file became a card";
  EXPECT_EQ(cards.front().body, draft(on_disk));
}

// The other program: at a random moment of each round it replaces the card with its own text the
// way editors do (a new file renamed over the old one), then says which round it was.
[[noreturn]] void change_from_outside(const fs::path& card, int go, int done) {
  std::mt19937 rng(31);
  char token = 0;
  for (int round = 0; ::read(go, &token, 1) == 1; ++round) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(rng)));
    const fs::path tmp = card.parent_path() / ".outside.tmp";
    tsm_test::write_file(tmp, "外面改的第" + std::to_string(round) + "次\n");
    if (::rename(tmp.c_str(), card.c_str()) != 0) _exit(2);
    if (::write(done, &round, sizeof round) != static_cast<ssize_t>(sizeof round)) _exit(3);
  }
  _exit(0);
}

TEST(SaveTwoWriters, EveryOutsideChangeIsShownAsAConflictOrKeptNeverOverwritten) {
  tsm_test::TempDir tmp;
  const fs::path root = tmp / "书";
  const fs::path card = make_book(root, "起头\n");
  std::optional<platform::Pipe> go = platform::make_pipe(O_CLOEXEC);
  std::optional<platform::Pipe> done = platform::make_pipe(O_CLOEXEC);
  ASSERT_TRUE(go && done);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    go->write.reset();
    done->read.reset();
    change_from_outside(card, go->read.get(), done->write.get());
  }
  go->read.reset();
  done->write.reset();
  ::fcntl(done->read.get(), F_SETFL, O_NONBLOCK);

  auto p = Project::open_impl(root, false);
  ASSERT_TRUE(p);
  const std::string id = card_id(*p, "甲");
  std::string baseline = tessomar_common::fingerprint_text("起头\n");
  std::uint64_t draft_no = 0;
  int conflicts = 0;
  // One save of the editor: a conflict shows the outside text, and the author keeps their own
  // version over exactly that text next time (keep mine).
  auto save = [&](std::set<std::string>& seen) {
    auto out = p->set_body_checked(id, "编辑器第" + std::to_string(++draft_no) + "稿\n", baseline);
    ASSERT_TRUE(out) << out.error().to_string();
    if (auto* written = std::get_if<BodyWriteOutcome::Written>(&out->v)) {
      baseline = written->fingerprint;
    } else if (auto* changed = std::get_if<BodyWriteOutcome::ChangedOnDisk>(&out->v)) {
      seen.insert(changed->disk_text);
      baseline = tessomar_common::fingerprint_text(changed->disk_text);
      ++conflicts;
    } else {
      FAIL() << "unexpected outcome " << out->v.index();
    }
  };
  for (int round = 0; round < kRounds; ++round) {
    std::set<std::string> seen;
    ASSERT_EQ(::write(go->write.get(), "g", 1), 1);
    int finished = -1;
    while (::read(done->read.get(), &finished, sizeof finished) != static_cast<ssize_t>(sizeof finished)) save(seen);
    ASSERT_EQ(finished, round);
    save(seen);  // the editor saves at least once after the outside change
    const std::string outside = "外面改的第" + std::to_string(round) + "次\n";
    EXPECT_TRUE(seen.count(outside) || tsm_test::read_file(card) == outside)
        << "round " << round << ": the outside change was overwritten unseen";
  }
  go->write.reset();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE(conflicts, kRounds);
}

}  // namespace
}  // namespace tessomar_project
