// The stand-in companion's search on a generated project of 10,000 cards (about 3 KB of Chinese
// prose each, 100 folders; a two-character phrase put into every fifth card and a four-character
// one into every twenty-fifth), warm cache, every run a whole process started through /bin/sh:
// - `find --all` of each phrase with the index current, against `rg -F -c` of the same phrase over
//   the same folder (target: at most 0.5×); the two alternate, which goes first swapping each pair;
// - `index` building from nothing, against the same `rg -F -c` (target: at most 2×), on these cards
//   and again on a project ten times larger (100,000 cards in 1,000 folders);
// - `index` after one card changed (target: under 50 ms);
// and the folder watch on the same tree: how long starting it takes, and how long a write by
// another process takes to arrive as an event.
// On both projects, the asks for "，", which nearly every card holds: every card holding it with
// its count (`find --cards`), the jump list's ask of those cards (`find --ids --as-recorded`; an
// older window asked with --cards, which the other companion is asked) and the insert palette's
// first screen (`find --limit 200`), with the index's size. With `--against PATH` (another
// build's companion), each of these and the build from nothing alternate with that companion's
// on a copy of the project (its own index there), and their answers to `find --cards` must agree.
// Usage: bench_search [--against PATH]
// Medians with their lowest and highest values, wall and CPU time, and the ratios of the medians.

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "companion/lexical_index.h"
#include "platform/watch.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::alternate;
using tsm_bench::quoted;
using tsm_bench::run_shell;
using tsm_bench::Series;
using tsm_bench::Spread;
using tsm_bench::Timing;

constexpr const char* kTwo = "雨声";
constexpr const char* kFour = "春风化雨";
constexpr int kPairs = 9;
constexpr int kBuildPairs = 7;
constexpr const char* kEveryCard = "，";


// Alternates `ours` (shown as `name`) with `rg` for `pairs` pairs, after the heading `title`, and
// prints both series and the ratios of their medians.
void against_rg(const std::string& title, const char* name, const std::string& ours, const std::string& rg, int pairs,
                double target) {
  Series o, r;
  alternate(ours, rg, pairs, o, r);
  std::printf("%s (%d pairs)\n", title.c_str(), pairs);
  print(name, o);
  print("rg -F -c", r);
  std::printf("  ratio of medians: wall %.2f, CPU %.2f (target <= %.1f)\n\n",
              tsm_bench::median(o.wall) / tsm_bench::median(r.wall), tsm_bench::median(o.cpu) / tsm_bench::median(r.cpu),
              target);
}

// Puts `phrase` into the middle of the card, between two characters.
void plant(const fs::path& card, const std::string& phrase) {
  std::ifstream in(card, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t middle = text.size() / 2;
  while (middle < text.size() && (static_cast<unsigned char>(text[middle]) & 0xC0) == 0x80) ++middle;
  text.insert(middle, phrase);
  std::ofstream(card, std::ios::binary | std::ios::trunc) << text;
}

// What the application does after a change: read the folder and record the tree.
void record_tree(const fs::path& root) {
  if (!tessomar_project::Project::open_impl(root, false)) std::abort();
}

std::size_t plain_count(const std::vector<fs::path>& cards, const std::string& phrase) {
  std::size_t n = 0;
  for (const fs::path& card : cards) {
    std::ifstream in(card, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + phrase.size())) ++n;
  }
  return n;
}

std::string standin_at(const fs::path& root) {
  return quoted(TSM_STANDIN_PATH) + " --json --project " + quoted(root.string());
}

// `index` from nothing alternated with `rg -F -c` of the same folder.
void build_from_nothing(const fs::path& root, std::size_t cards) {
  const std::string dir = quoted(tessomar_standin::lexical::index_dir(root).string());
  const std::string ours = "rm -rf " + dir + " && " + standin_at(root) + " index > /dev/null";
  const std::string rg = "rg -F -c " + quoted(kTwo) + " " + quoted(root.string()) + " > /dev/null";
  against_rg("index from nothing, " + std::to_string(cards) + " cards", "stand-in index", ours, rg, kBuildPairs, 2.0);
}

std::uint64_t index_bytes(const fs::path& root) {
  std::uint64_t n = 0;
  for (const auto& e : fs::directory_iterator(tessomar_standin::lexical::index_dir(root))) n += e.is_regular_file() ? e.file_size() : 0;
  return n;
}

std::uint64_t card_bytes(const std::vector<fs::path>& cards) {
  std::uint64_t n = 0;
  for (const fs::path& card : cards) n += fs::file_size(card);
  return n;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) std::abort();
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  if (::pclose(p) != 0) std::abort();
  return out;
}

// The window's asks for kEveryCard on `root`, alternated with `against`'s on a copy of it when
// given; and the build from nothing, alternated so too.
void every_card_holds(const fs::path& root, const std::vector<fs::path>& cards, const std::string& against) {
  const std::string quiet = " > /dev/null";
  const std::string ours = standin_at(root);
  const fs::path copy = root.string() + ".against";
  std::string theirs;
  // The copy shares the card files: linking them changed their status times, which the index
  // keeps, so both indexes are built after it.
  if (!against.empty()) {
    run_shell("rm -rf " + quoted(copy.string()) + " && cp -al " + quoted(root.string()) + " " + quoted(copy.string()) +
              " && rm -rf " + quoted(tessomar_standin::lexical::index_dir(copy).string()));
    theirs = quoted(against) + " --json --project " + quoted(copy.string());
  }
  run_shell("rm -rf " + quoted(tessomar_standin::lexical::index_dir(root).string()) + " && " + ours + " index" + quiet);
  std::printf("%zu cards, %.1f MB of card text; index %.1f MB\n", cards.size(), card_bytes(cards) / 1e6,
              index_bytes(root) / 1e6);
  if (!against.empty()) {
    run_shell(theirs + " index" + quiet);
    std::printf("  against's index %.1f MB\n", index_bytes(copy) / 1e6);
    const std::string asked = std::string(" find --cards -- ") + quoted(kEveryCard);
    if (output_of(ours + asked) != output_of(theirs + asked)) {
      std::fprintf(stderr, "the two companions count the cards holding %s differently\n", kEveryCard);
      std::abort();
    }
  }
  // What this companion is asked, and what the other is: the window's ask is the one its build
  // makes (an older window asked with --cards).
  struct Ask {
    const char* what;
    std::string ours, theirs;
  };
  const std::string cards_ask = " find --cards -- " + quoted(kEveryCard);
  const std::string palette_ask = " find --limit 200 -- " + quoted(kEveryCard);
  const Ask asks[] = {
      {"find --cards (counts of every card)", cards_ask, cards_ask},
      {"the jump list's ask (find --ids --as-recorded; against: --cards)",
       " find --ids --as-recorded -- " + quoted(kEveryCard), cards_ask},
      {"find --limit 200 (the insert palette)", palette_ask, palette_ask},
      {"index from nothing", " index", " index"},
  };
  for (const Ask& ask : asks) {
    const char* what = ask.what;
    const bool build = ask.ours == " index";
    const auto command = [&](const std::string& standin, const fs::path& at) {
      return (build ? "rm -rf " + quoted(tessomar_standin::lexical::index_dir(at).string()) + " && " : std::string()) +
             standin + (at == root ? ask.ours : ask.theirs) + quiet;
    };
    Series o, a;
    std::printf("%s%s%s, %zu cards (%d pairs)\n", what, build ? "" : " of ", build ? "" : kEveryCard, cards.size(),
                kBuildPairs);
    if (against.empty()) {
      for (int i = 0; i < kBuildPairs; ++i) o.add(run_shell(command(ours, root)));
      print("this companion", o);
    } else {
      alternate(command(ours, root), command(theirs, copy), kBuildPairs, o, a);
      print("this companion", o);
      print("against", a);
      std::printf("  ratio of medians: wall %.2f, CPU %.2f\n", tsm_bench::median(o.wall) / tsm_bench::median(a.wall),
                  tsm_bench::median(o.cpu) / tsm_bench::median(a.cpu));
    }
    std::printf("\n");
  }
  if (!against.empty()) fs::remove_all(copy);
}

}  // namespace

int main(int argc, char** argv) {
  std::string against;
  if (argc == 3 && std::strcmp(argv[1], "--against") == 0) {
    against = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: bench_search [--against PATH]\n");
    return 2;
  }
  char tmpl[] = "/tmp/tsm-search-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path base = tmpl;
  const fs::path root = base / "project";
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(root, 100, 100, cards);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (i % 5 == 0) plant(cards[i], kTwo);
    if (i % 25 == 0) plant(cards[i], kFour);
  }
  record_tree(root);
  const std::string standin = standin_at(root);
  const std::string quiet = " > /dev/null";

  run_shell(standin + " index" + quiet);
  for (const char* phrase : {kTwo, kFour}) {
    auto index = tessomar_standin::lexical::Index::open_current(root);
    if (!index) return 1;
    auto hits = index->find(phrase, std::nullopt, SIZE_MAX);
    if (!hits || hits->size() != plain_count(cards, phrase)) {
      std::fprintf(stderr, "the index does not find what a plain scan finds for %s\n", phrase);
      return 1;
    }
    std::printf("%s: %zu places\n", phrase, hits->size());
  }
  std::printf("\n");

  for (const char* phrase : {kTwo, kFour}) {
    const std::string ours = standin + " find --all -- " + quoted(phrase) + quiet;
    const std::string rg = "rg -F -c " + quoted(phrase) + " " + quoted(root.string()) + quiet;
    run_shell(ours);
    run_shell(rg);
    against_rg(std::string("find --all of ") + phrase + ", index current", "stand-in find", ours, rg, kPairs, 0.5);
  }

  build_from_nothing(root, cards.size());
  every_card_holds(root, cards, against);

  {
    Series s;
    for (int i = 0; i < kPairs; ++i) {
      std::ofstream(cards[4321], std::ios::app | std::ios::binary) << "又一句" << i << "。\n";
      record_tree(root);
      s.add(run_shell(standin + " index" + quiet));
    }
    std::printf("index after one card changed (%d runs, target: under 50 ms)\n", kPairs);
    print("stand-in index", s);
    std::printf("\n");
  }

  {
    const auto t0 = std::chrono::steady_clock::now();
    auto watch = platform::FolderWatch::start(root);
    const double start_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!watch) return 1;
    const fs::path& card = cards[7919];
    const std::string rel = fs::relative(card, root).string();
    std::vector<double> delays;
    for (int i = 0; i < kPairs; ++i) {
      const auto written = std::chrono::steady_clock::now();
      run_shell("printf x >> " + quoted(card.string()));
      for (bool seen = false; !seen;) {
        pollfd p{watch->fd(), POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1) return 1;
        for (const auto& e : watch->read_events()) seen = seen || e.path == rel;
      }
      delays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - written).count());
    }
    Spread d = tsm_bench::spread(delays);
    std::printf("folder watch: %zu folders watched in %.1f ms; a write by another process arrives after %.1f ms "
                "[%.1f–%.1f] (the shell's start included)\n",
                watch->watched_folders(), start_ms, d.median, d.low, d.high);
  }
  {
    const fs::path larger = base / "larger";
    std::vector<fs::path> more;
    tsm_bench::write_card_project(larger, 1000, 100, more);
    for (std::size_t i = 0; i < more.size(); i += 5) plant(more[i], kTwo);  // rg fails when it finds nothing
    record_tree(larger);
    build_from_nothing(larger, more.size());
    every_card_holds(larger, more, against);
  }
  fs::remove_all(base);
  return 0;
}
