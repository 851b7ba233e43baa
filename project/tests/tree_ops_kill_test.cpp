// The tree operations that move card files (a merge, a split, a move and a delete) run in a child
// that is killed at a random moment, two hundred times each. After every kill the project opens
// with a usable tree.yaml and every card's text is on disk exactly once, in place or in the trash:
// nothing lost, nothing doubled. Slow.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "project/project.h"

namespace tessomar_project {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 200;

// The text of card n: long enough that writing and reading it takes a moment.
std::string text_of(int n) {
  std::string text = "# 第" + std::to_string(n) + "张\n\n";
  for (int i = 0; i < 10 + n * 3; ++i) text += "第" + std::to_string(n) + "张卡的第" + std::to_string(i) + "句话。\n\n";
  return text;
}

// 甲 and 乙 at the top level; 卷 holding 丙, 丁 and 戊.
std::map<std::string, std::string> make_book(const fs::path& root) {
  EXPECT_TRUE(Project::write_scaffold(root, "书"));
  const std::map<std::string, std::string> files = {
      {"甲.md", text_of(1)}, {"乙.md", text_of(2)}, {"卷/丙.md", text_of(3)}, {"卷/丁.md", text_of(4)}, {"卷/戊.md", text_of(5)}};
  for (const auto& [rel, text] : files) tsm_test::write_file(root / rel, text);
  return files;
}

std::string id_of(const Project& p, std::string_view title) {
  for (const auto& c : p.list_cards(Project::Bodies::skip)) {
    if (c.title == title) return c.id;
  }
  return {};
}

using Operation = std::function<bool(Project&)>;

struct Named {
  const char* name;
  Operation run;
};

const Named kOperations[] = {
    {"merge",
     [](Project& p) {
       auto sources = p.combine_sources({id_of(p, "丙"), id_of(p, "丁"), id_of(p, "戊")});
       if (!sources) return false;
       std::string body;
       for (const auto& s : *sources) body += s.body + "\n";
       return static_cast<bool>(p.write_combined(*sources, "三卡组合", "md", body));
     }},
    {"split", [](Project& p) { return static_cast<bool>(p.split(id_of(p, "乙"), split::SplitMode::paragraphs)); }},
    {"move", [](Project& p) { return static_cast<bool>(p.reparent(id_of(p, "甲"), id_of(p, "卷"))); }},
    {"delete", [](Project& p) { return static_cast<bool>(p.delete_node(id_of(p, "卷"))); }},
};

// Runs `op` on the project in a child that says when it has opened the project, and kills it
// `after` from that moment (none: lets it finish). Answers whether the child got to its end first
// and how long the operation ran from the moment the project was open.
struct KilledRun {
  bool finished = false;
  std::chrono::microseconds took{0};
};
KilledRun run_killed(const fs::path& root, const Operation& op, std::optional<std::chrono::microseconds> after) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    auto p = Project::open_impl(root, false);
    const char byte = 1;
    if (!p || ::write(ready[1], &byte, 1) != 1) _exit(2);
    _exit(op(*p) ? 0 : 1);
  }
  EXPECT_GT(child, 0);
  ::close(ready[1]);
  char byte = 0;
  const bool opened = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  const auto from = Clock::now();
  if (after && opened) {
    std::this_thread::sleep_for(*after);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from)};
}

// How many files below the root (the trash included, the rest of the metadata folder aside) hold
// exactly `text`.
int copies_of(const fs::path& root, const std::string& text) {
  int n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(root);
    if (*rel.begin() == ".tessomar" && rel.string().rfind(".tessomar/trash/", 0) != 0) continue;
    if (it->is_regular_file() && tsm_test::read_file(it->path()) == text) ++n;
  }
  return n;
}

TEST(TreeOpsKilled, NothingIsLostOrDoubledWhereverTheKillLands) {
  tsm_test::TempDir tmp;
  std::mt19937 rng(30);
  for (const Named& op : kOperations) {
    // How long the operation takes here once the project is open, so the kills spread across it:
    // the shortest of a few runs. The first one on a cold machine takes several times longer, and
    // on a machine busy with other tests a sleep overshoots, so a span any longer lets most kills
    // arrive after the process has exited.
    std::vector<long long> took;
    for (int i = 0; i < 5; ++i) {
      const fs::path probe = tmp / (std::string("量") + op.name + std::to_string(i));
      make_book(probe);
      const KilledRun whole = run_killed(probe, op.run, std::nullopt);
      ASSERT_TRUE(whole.finished) << op.name << " does not finish on its own";
      took.push_back(whole.took.count());
      fs::remove_all(probe);
    }
    std::uniform_int_distribution<long long> at(0, *std::min_element(took.begin(), took.end()));

    int finished = 0;
    for (int round = 0; round < kKills; ++round) {
      const fs::path root = tmp / (std::string(op.name) + std::to_string(round));
      const std::map<std::string, std::string> files = make_book(root);
      finished += run_killed(root, op.run, std::chrono::microseconds(at(rng))).finished;
      auto p = Project::open_impl(root, false);
      ASSERT_TRUE(p) << op.name << " round " << round << ": " << p.error().to_string();
      EXPECT_FALSE(p->tree_unusable()) << op.name << " round " << round << ": " << p->tree_unusable().value_or("");
      for (const auto& [rel, text] : files) {
        EXPECT_EQ(copies_of(root, text), 1) << op.name << " round " << round << ": " << rel;
      }
      fs::remove_all(root);
    }
    // Most kills must land inside the operation for the test to mean anything.
    EXPECT_LT(finished, kKills * 3 / 4) << op.name;
  }
}

}  // namespace
}  // namespace tessomar_project
