// The stand-in's version timeline on a generated project of 10,000 cards (about 3 KB of Chinese
// prose each, 100 folders), warm cache, every run a whole process started through /bin/sh:
// - `version save` after one card changed, against `git add -A && git commit -q` on a copy of the
//   same folder after the same change; the two alternate (which goes first swaps every pair);
// - `version log --path` (one page of 50, as the application asks) of a card with 1,000 moments,
//   and of a card that changed only in the first of them (the whole history is read).
// Medians with their lowest and highest values, wall and CPU time, and the ratios of the medians.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::quoted;
using tsm_bench::run_shell;
using tsm_bench::Series;
using tsm_bench::Timing;

constexpr int kPairs = 9;
constexpr int kRuns = 9;
constexpr int kMoments = 1000;


void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::app) << text; }

}  // namespace

int main() {
  char tmpl[] = "/tmp/tsm-version-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path base = tmpl;
  const fs::path project = base / "project";
  const fs::path copy = base / "git-copy";
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(project, 100, 100, cards);
  fs::copy(project, copy, fs::copy_options::recursive);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("HOME", base.c_str(), 1);
  for (const char* var : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(var, "bench", 1);
  for (const char* var : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) ::setenv(var, "bench@localhost", 1);

  const std::string standin = quoted(TSM_STANDIN_PATH) + " --json --project " + quoted(project.string()) + " version ";
  const std::string git = "cd " + quoted(copy.string()) + " && git ";
  run_shell(git + "init -q && git add -A && git commit -q -m base");
  run_shell(standin + "enable > /dev/null && " + standin + "save -m base > /dev/null");

  Series ours, theirs;
  for (int i = 0; i < kPairs; ++i) {
    const fs::path card = cards[static_cast<std::size_t>(i) * 1117 % cards.size()];
    const std::string line = "第 " + std::to_string(i) + " 次修改\n";
    append(card, line);
    append(copy / card.lexically_relative(project), line);
    auto save = [&] { ours.add(run_shell(standin + "save -m " + quoted("第 " + std::to_string(i) + " 次") + " > /dev/null")); };
    auto commit = [&] { theirs.add(run_shell(git + "add -A && git commit -q -m " + std::to_string(i))); };
    if (i % 2 == 0) {
      save();
      commit();
    } else {
      commit();
      save();
    }
  }
  std::printf("version save, 10,000 cards, one changed (%d alternated pairs):\n", kPairs);
  print("stand-in version save", ours);
  print("git add -A && git commit -q", theirs);
  std::printf("  ratio of medians: wall %.2f, CPU %.2f\n\n", tsm_bench::median(ours.wall) / tsm_bench::median(theirs.wall),
              tsm_bench::median(ours.cpu) / tsm_bench::median(theirs.cpu));

  // 1,000 moments of one card, kept as the application's automatic checkpoints keep them.
  const std::string busy = cards[0].lexically_relative(project).string();
  const std::string quiet = cards[1].lexically_relative(project).string();
  const fs::path text = base / "editor.txt";
  for (int i = 0; i < kMoments; ++i) {
    std::ofstream(text, std::ios::binary) << "第 " << i << " 稿\n";
    run_shell(standin + "save -m 写到这儿 --path " + quoted(busy) + " --stdin --auto < " + quoted(text.string()) + " > /dev/null");
  }
  Series busy_log, quiet_log;
  for (int i = 0; i < kRuns; ++i) {
    busy_log.add(run_shell(standin + "log --page-size 50 --path " + quoted(busy) + " > /dev/null"));
    quiet_log.add(run_shell(standin + "log --page-size 50 --path " + quoted(quiet) + " > /dev/null"));
  }
  std::printf("version log --path, %d moments after the first (%d runs each):\n", kMoments, kRuns);
  print("card changed in every moment (first 50)", busy_log);
  print("card changed only in the first moment", quiet_log);

  fs::remove_all(base);
  return 0;
}
