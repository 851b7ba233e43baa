// The main window killed with SIGKILL at chosen moments while an author types, and started again:
// whatever was typed up to the moment is on the disk once the restart took the offer of the
// journal's words (or found the card saved, with nothing to offer).

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"
#include "common/tests/support.h"
#include "desktop/save/tests/typed_text.h"
#include "desktop/tests/process_home.h"
#include "project/project.h"
#include "workspace/journal.h"
#include "workspace/profile.h"

namespace {

namespace fs = std::filesystem;
namespace process = tessomar_common::process;
namespace journal = tessomar_workspace::journal;

constexpr const char* kBase = "开头。\n";

struct CrashKillTest : ::testing::Test, tsm_test::ProcessHome {
  fs::path root = tmp / "书";

  void SetUp() override {
    ASSERT_TRUE(tessomar_project::Project::write_scaffold(root, "书"));
    tsm_test::write_file(root / "稿.md", kBase);
  }

  // Runs the typist and answers its lines; once it says "held" it is sent `signo`, and the run
  // returns once the process has ended. A SIGKILL ends it whatever it does; any other signal must
  // let it end by itself, with success.
  std::vector<std::string> run(std::size_t keys, const std::string& then, int signo = SIGKILL) {
    auto child = process::spawn(TSM_CRASH_TYPIST,
                                {"--project", root.string(), "--card", "稿", "--base", kBase, "--keys",
                                 std::to_string(keys), "--then", then},
                                process::Stdin::null);
    EXPECT_TRUE(child) << child.error().to_string();
    if (!child) return {};
    process::Drain errors = process::drain_thread(std::move(child->err), 1 << 20);
    std::vector<std::string> lines;
    std::string pending;
    char buffer[4096];
    bool held = false;
    while (!held) {
      const ssize_t n = ::read(child->out.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        lines.push_back(pending.substr(0, end));
        held = held || lines.back() == "held";
      }
    }
    if (held) ::kill(child->pid, signo);
    auto status = process::wait_blocking(child->pid);
    std::optional<process::Drained> said = process::join_drain(errors);
    EXPECT_TRUE(status && ((held && signo == SIGKILL) || status->success())) << (said ? said->bytes : "");
    return lines;
  }

  std::string card() const { return tsm_test::read_file(root / "稿.md"); }
  fs::path journal_file() const {
    const fs::path folder = journal::folder_of(*tessomar_workspace::profile::profile_dir_at(tmp / "root"));
    return journal::file_of(folder, {fs::canonical(root).string(), "稿.md"});
  }
};

TEST_F(CrashKillTest, WhatWasTypedBeforeAKillIsOnTheDiskAfterTheRestart) {
  struct Round {
    const char* moment;
    std::size_t keys;
    const char* then;
    bool tear_the_journal;
    // Whether the restart after this round is offered the journal's words.
    bool offered_after;
  };
  const Round rounds[] = {
      {"killed once the journal wrote the text, before any save", 12, "hold-journal", false, true},
      {"killed once the card was saved and its journal cleared", 9, "hold-saved", false, false},
      {"killed with half a record at the journal's end", 7, "hold-journal", true, true},
  };
  std::size_t typed = 0;
  bool offered = false;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.moment);
    const std::vector<std::string> lines = run(r.keys, r.then);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], offered ? "offers 1" : "offers 0");
    EXPECT_EQ(lines[1], "ready " + std::to_string(typed)) << "the restart found every character typed before";
    EXPECT_EQ(lines.back(), "held");
    typed += r.keys;
    if (r.tear_the_journal) {
      ASSERT_TRUE(fs::exists(journal_file()));
      // A record head that promises more than follows, as a kill in the middle of a write leaves.
      std::ofstream(journal_file(), std::ios::app | std::ios::binary) << std::string("T\x01\x02\x03\x04\x05\x06\x07\x08\xff\x00\x00\x00", 13) << "春眠";
    }
    offered = r.offered_after;
    EXPECT_EQ(fs::exists(journal_file()), offered);
  }
  const std::vector<std::string> lines = run(0, "exit");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "offers 1");
  EXPECT_EQ(tsm_crash::typed_in(card(), kBase), typed) << card();
  EXPECT_FALSE(fs::exists(journal_file())) << "the journal went once its words were taken";
}

// Killed right after Ctrl+S, its write on the pool perhaps half done: the card is whole, either as
// it was or with the text of the key press, and the restart finds every character typed before.
TEST_F(CrashKillTest, AKillWhileCtrlSWritesLosesNothingTypedBeforeIt) {
  const std::vector<std::string> lines = run(10, "hold-asked");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "held");
  const std::string after_kill = card();
  const std::optional<std::size_t> in_card = tsm_crash::typed_in(after_kill, kBase);
  EXPECT_TRUE(in_card == 0u || in_card == 10u) << after_kill;
  const std::vector<std::string> again = run(0, "exit");
  ASSERT_GE(again.size(), 2u);
  // Offered when the write had not landed; a card that holds the journal's words is offered nothing.
  EXPECT_TRUE(again[0] == "offers 1" || again[0] == "offers 0") << again[0];
  EXPECT_EQ(again[1], "ready 10");
  EXPECT_EQ(tsm_crash::typed_in(card(), kBase), 10u) << card();
}

TEST_F(CrashKillTest, TextTypedJustBeforeTheSessionEndsIsInTheCardOnceTheProcessHasEnded) {
  // Neither the save's debounce nor the journal's batch has fired when the signal comes: only the
  // end itself can write the text.
  const std::pair<int, const char*> ends[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  std::size_t typed = 0;
  for (const auto& [signo, name] : ends) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = run(6, "hold-typed", signo);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "offers 0") << "a polite end leaves nothing to recover";
    EXPECT_EQ(lines[1], "ready " + std::to_string(typed));
    EXPECT_EQ(lines.back(), "held");
    typed += 6;
    EXPECT_EQ(tsm_crash::typed_in(card(), kBase), typed) << card();
    EXPECT_FALSE(fs::exists(journal_file()));
  }
}

}  // namespace
