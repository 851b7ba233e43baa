// The tree operations that move card files (a merge, a split, a move and a delete) run in a child
// that is killed at each of its changes to the disk in turn, from the first to the last. After
// every kill the project opens with a usable tree.yaml and every card's text is on disk exactly
// once, in place or in the trash: nothing lost, nothing doubled. Slow.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/tests/killed_child.h"
#include "common/tests/support.h"
#include "project/project.h"

namespace tessomar_project {
namespace {

namespace fs = std::filesystem;

// The text of card n: a heading and n + 2 paragraphs, so a split makes several cards.
std::string text_of(int n) {
  std::string text = "# 第" + std::to_string(n) + "张\n\n";
  for (int i = 0; i < n + 2; ++i) text += "第" + std::to_string(n) + "张卡的第" + std::to_string(i) + "句话。\n\n";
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

// Runs `op` on the project in a child, counting its changes to the disk once the project is open,
// and kills it on entry to change `kill_at` (none: lets it finish).
tsm_test::KilledRun run_killed(const fs::path& root, const Operation& op, std::optional<int> kill_at) {
  return tsm_test::run_killed_at_change(
      [&] {
        auto p = Project::open_impl(root, false);
        if (!p) return false;
        tsm_test::count_changes_from_here();
        return op(*p);
      },
      kill_at);
}

// Whether the project opens with a usable tree and holds every card's text exactly once.
void expect_whole(const fs::path& root, const std::map<std::string, std::string>& files, const std::string& where) {
  auto p = Project::open_impl(root, false);
  ASSERT_TRUE(p) << where << ": " << p.error().to_string();
  EXPECT_FALSE(p->tree_unusable()) << where << ": " << (p->tree_unusable() ? p->tree_unusable()->message() : "");
  for (const auto& [rel, text] : files) EXPECT_EQ(copies_of(root, text), 1) << where << ": " << rel;
}

TEST(TreeOpsKilled, NothingIsLostOrDoubledWhereverTheKillLands) {
  tsm_test::TempDir tmp;
  if (const std::string& refused = tsm_test::tracing_refused(); !refused.empty()) {
    for (const Named& op : kOperations) {
      const fs::path root = tmp / op.name;
      const std::map<std::string, std::string> files = make_book(root);
      const tsm_test::KilledRun run = tsm_test::run_killed_as_work_returns([&] {
        auto p = Project::open_impl(root, false);
        return p && op.run(*p);
      });
      ASSERT_TRUE(run.finished && run.killed) << op.name;
      expect_whole(root, files, std::string(op.name) + " killed as it returned");
    }
    GTEST_SKIP() << refused << ": each operation ran whole and was killed as it returned; the kills before "
                 << "each of its changes did not run";
  }
  for (const Named& op : kOperations) {
    // A whole run first: it finishes, leaves the book whole, and says how many changes a kill can
    // land before.
    const fs::path whole = tmp / (std::string(op.name) + "整");
    const std::map<std::string, std::string> whole_files = make_book(whole);
    const tsm_test::KilledRun full = run_killed(whole, op.run, std::nullopt);
    ASSERT_TRUE(full.finished) << op.name << " does not finish on its own";
    ASSERT_GT(full.changes, 0) << op.name << " changes nothing on disk";
    expect_whole(whole, whole_files, std::string(op.name) + " run whole");

    for (int step = 0; step < full.changes; ++step) {
      const fs::path root = tmp / (std::string(op.name) + std::to_string(step));
      const std::map<std::string, std::string> files = make_book(root);
      const tsm_test::KilledRun killed = run_killed(root, op.run, step);
      ASSERT_TRUE(killed.killed) << op.name << " ended before its change " << step << " of " << full.changes;
      expect_whole(root, files, std::string(op.name) + " killed before change " + std::to_string(step));
      fs::remove_all(root);
    }
  }
}

}  // namespace
}  // namespace tessomar_project
