// The proofreading checker on a card of 1 MB, as the stand-in companion answers `ai check` with no
// engine: every run a whole process started through /bin/sh with the card on standard input, warm
// cache. Two cards: the sentences of the checker's tables (their slips as written) over and over,
// so every rule has work on it and the answer is long, and their clean sentences alone, where the
// rules look and find nothing. Given another companion (an earlier build), the two alternate,
// which goes first swapping each pair; target: within 1.5× of the earlier build.
// Usage: bench_checker [reference companion] [pairs]
// Medians with their lowest and highest values, wall and CPU time, and the ratios of the medians.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::quoted;
using tsm_bench::Series;

constexpr std::size_t kCardBytes = 1 << 20;

// A table's sentences as the author wrote them (⟦written|wanted⟧ keeps its written side), or only
// those without a slip.
std::vector<std::string> sentences(const fs::path& table, bool clean_only) {
  std::ifstream in(table);
  if (!in) std::abort();
  const std::string open = "\u27e6", bar = "|", close = "\u27e7";
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    if (clean_only && line.find(open) != std::string::npos) continue;
    std::string written;
    for (std::size_t at = 0;;) {
      const std::size_t o = line.find(open, at);
      if (o == std::string::npos) {
        written += line.substr(at);
        break;
      }
      const std::size_t b = line.find(bar, o), c = line.find(close, o);
      if (b == std::string::npos || c == std::string::npos) std::abort();
      written += line.substr(at, o - at) + line.substr(o + open.size(), b - o - open.size());
      at = c + close.size();
    }
    out.push_back(written);
  }
  return out;
}

std::string card(bool clean_only) {
  std::vector<std::string> all;
  for (const char* name : {"proofread_table.txt", "usage_guide_table.txt", "held_out_table.txt", "confusion_table.txt"}) {
    for (std::string& s : sentences(fs::path(TSM_CHECKER_TABLES) / name, clean_only)) all.push_back(std::move(s));
  }
  std::string text;
  text.reserve(kCardBytes + 4096);
  // Paragraphs of seven sentences.
  for (std::size_t i = 0; text.size() < kCardBytes; ++i) {
    text += all[i % all.size()];
    text += i % 7 == 6 ? "\n\n" : "";
  }
  return text + "\n";
}

void compare(const fs::path& dir, bool clean_only, const std::string& reference, int pairs) {
  const fs::path path = dir / (clean_only ? "clean.md" : "slips.md");
  std::ofstream(path, std::ios::binary) << card(clean_only);
  std::printf("proofreading checker, `ai check` on a card of %ju bytes of %s, %d runs each\n",
              static_cast<std::uintmax_t>(fs::file_size(path)),
              clean_only ? "clean sentences" : "sentences with their slips", pairs);
  const auto command = [&](const std::string& companion) {
    return quoted(companion) + " --json ai check < " + quoted(path.string()) + " > /dev/null";
  };
  const std::string ours = command(TSM_STANDIN_PATH);
  tsm_bench::run_shell(ours);
  Series mine, theirs;
  if (reference.empty()) {
    for (int i = 0; i < pairs; ++i) mine.add(tsm_bench::run_shell(ours));
    tsm_bench::print("this build", mine);
    std::printf("  (name an earlier build's companion to compare: bench_checker PATH [pairs])\n");
  } else {
    const std::string ref = command(reference);
    tsm_bench::run_shell(ref);
    tsm_bench::alternate(ours, ref, pairs, mine, theirs);
    tsm_bench::print("this build", mine);
    tsm_bench::print(("reference " + reference).c_str(), theirs);
    std::printf("  ratio of medians: wall %.2f, CPU %.2f (target <= 1.5)\n",
                tsm_bench::median(mine.wall) / tsm_bench::median(theirs.wall),
                tsm_bench::median(mine.cpu) / tsm_bench::median(theirs.cpu));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string reference = argc > 1 ? argv[1] : "";
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 7;
  const fs::path dir = tsm_bench::scratch_folder("bench-checker");
  compare(dir, false, reference, pairs);
  compare(dir, true, reference, pairs);
  fs::remove_all(dir);
  return 0;
}
