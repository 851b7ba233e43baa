// Starting the application: the time from the start of its process until the X server maps its
// window, and the process's anonymous and resident memory and CPU time 3 s after the start, with an
// empty library and with a library of 20 projects (100 cards each); and, started with one of those
// projects' cards as its argument, until the first frame that shows a typed key. The application's release
// build is started as a whole process on the X display of $DISPLAY (Xvfb) with a data root and
// home of its own for each run, so that every run is a first start; it is ended after the 3 s.
// With `--against PATH` another build's application (an earlier commit's) is started the same way,
// alternated pair by pair with ours (the order flips every pair); the ratios are ours / theirs.
// The typed keys: from the mapping on, the bench gives the window the input focus (as a window
// manager would) and sends a letter by XTest every kKeyEvery until kTyping after the start, then
// Ctrl+S, and reads the card once saved: the letters it gained are the last ones sent, so the first
// of them is the first key the editor took, and the window's first damage report after that key
// was sent is the frame that showed it. That key was sent up to kKeyEvery after the editor could
// first take one, so the figure is that much late at most.
// Usage: bench_window_start [--pairs N] [--app PATH] [--against PATH]   (run under xvfb-run -a)
// Data roots are made in a scratch folder under $TMPDIR and removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"
#include "bench/x_window.h"

// Last: the X headers' macros would meet the headers above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
namespace x = tsm_bench::x;

constexpr int kLibraryProjects = 20;
constexpr double kSettle = 3;
constexpr double kKeyEvery = 0.010;
constexpr double kTyping = 2;

struct Run {
  double mapped = 0;  // seconds from the start to the window's MapNotify
  double typeable = 0;  // seconds from the start to the frame that showed the first key taken
  double anon = 0;    // MB at kSettle
  double rss = 0;     // MB at kSettle
  double cpu = 0;     // seconds of CPU in the first kSettle
};

// Starts `app` with `data`'s seed as its data root, and times it to its window's mapping; with
// a `card`, started with that card's path and timed to the first frame showing a typed key.
Run start_once(x::Screen& screen, const std::string& app, const fs::path& data, const fs::path* card) {
  std::string card_text;
  if (card != nullptr) {
    std::ifstream in(*card, std::ios::binary);
    card_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::uintmax_t card_size = card_text.size();
  Run r;
  {
    x::App a(screen, app, data / "seed", data / "run", card != nullptr ? std::vector<std::string>{card->string()} : std::vector<std::string>{});
    r.mapped = a.wait_mapped();
    if (card != nullptr) {
      std::vector<double> sent;  // of each letter
      for (double next = a.now(); next < kTyping; next += kKeyEvery) {
        a.pump_until(next);
        sent.push_back(a.send_key(XK_a));
      }
      a.send_key(XK_s, true);
      while (x::size_of(*card) == card_size && a.now() < kSettle) a.pump_until(a.now() + 0.01);
      const std::uintmax_t taken = x::size_of(*card) - card_size;
      if (taken == 0 || taken > sent.size()) {
        std::fprintf(stderr, "the card took %ju of %zu keys: %s\n", taken, sent.size(), app.c_str());
        std::abort();
      }
      r.typeable = a.first_change_after(sent[sent.size() - taken], kSettle);
    }
    a.pump_until(kSettle);
    r.anon = x::status_mb(a.pid(), "RssAnon:");
    r.rss = x::status_mb(a.pid(), "VmRSS:");
    r.cpu = x::cpu_seconds_of(a.pid());
  }
  if (card != nullptr) std::ofstream(*card, std::ios::binary | std::ios::trunc) << card_text;
  return r;
}

// A seed data root: none, or one whose library holds `projects` projects of 100 cards.
void write_seed(const fs::path& data, int projects) {
  fs::create_directories(data / "seed");
  for (int i = 0; i < projects; ++i) {
    const std::string n = std::to_string(i);
    const fs::path root = data / "projects" / std::string("p").append(n);
    std::vector<fs::path> cards;
    tsm_bench::write_card_project(root, 10, 10, cards);
    x::register_project(data / "seed", root, "书 " + n);
  }
}

std::string shown(const std::vector<double>& v, double scale, const char* unit) {
  const tsm_bench::Spread s = tsm_bench::spread(v);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%7.1f %s (%.1f–%.1f)", s.median * scale, unit, s.low * scale, s.high * scale);
  return buf;
}

struct Side {
  std::string name, app;
  std::vector<double> mapped, typeable, anon, rss, cpu;
  void add(const Run& r) {
    mapped.push_back(r.mapped);
    if (r.typeable != 0) typeable.push_back(r.typeable);
    anon.push_back(r.anon);
    rss.push_back(r.rss);
    cpu.push_back(r.cpu);
  }
  void print() const {
    std::printf("    %-8s mapped %s  %s%sanonymous %s  RSS %s  CPU in 3 s %s\n", name.c_str(), shown(mapped, 1e3, "ms").c_str(),
                typeable.empty() ? "" : "typeable ", typeable.empty() ? "" : (shown(typeable, 1e3, "ms") + "  ").c_str(),
                shown(anon, 1, "MB").c_str(), shown(rss, 1, "MB").c_str(), shown(cpu, 1e3, "ms").c_str());
  }
};

std::string ratios(const Side& a, const Side& b, std::vector<double> Side::*f) {
  std::vector<double> r;
  for (std::size_t i = 0; i < (a.*f).size(); ++i) r.push_back((a.*f)[i] / std::max((b.*f)[i], 1e-9));
  const tsm_bench::Spread s = tsm_bench::spread(r);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f (%.2f–%.2f)", s.median, s.low, s.high);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const x::StartArgs args = x::start_args(argc, argv);
  const int pairs = args.pairs;
  const std::string& app = args.app;
  const std::string& against = args.against;
  x::Screen screen;
  const fs::path base = tsm_bench::scratch_folder("tsm-window-start-bench");
  std::printf("start to mapped window, %d %s per library: median (lowest–highest)\n", pairs,
              against.empty() ? "runs" : "alternated pairs");
  struct Case {
    int projects;
    bool typed;  // started with a card, timed to the first key shown
  };
  for (const Case c : {Case{0, false}, Case{kLibraryProjects, false}, Case{kLibraryProjects, true}}) {
    const fs::path data = base / ("library" + std::to_string(c.projects));
    if (!fs::exists(data)) write_seed(data, c.projects);
    const fs::path card = data / "projects" / "p0" / "第0章" / "卡0.md";
    const fs::path* typed = c.typed ? &card : nullptr;
    Side ours{"ours", app, {}, {}, {}, {}, {}}, theirs{"theirs", against, {}, {}, {}, {}, {}};
    // One unmeasured start of each warms the page cache.
    start_once(screen, ours.app, data, typed);
    if (!against.empty()) start_once(screen, theirs.app, data, typed);
    for (int i = 0; i < pairs; ++i) {
      if (against.empty() || i % 2 == 0) ours.add(start_once(screen, ours.app, data, typed));
      if (!against.empty()) theirs.add(start_once(screen, theirs.app, data, typed));
      if (!against.empty() && i % 2 != 0) ours.add(start_once(screen, ours.app, data, typed));
    }
    std::printf("  library of %d projects%s\n", c.projects, c.typed ? ", started with a card and typed into" : "");
    ours.print();
    if (!against.empty()) {
      theirs.print();
      std::printf("    ratio ours / theirs: mapped %s  %s%sanonymous %s  CPU %s\n", ratios(ours, theirs, &Side::mapped).c_str(),
                  c.typed ? "typeable " : "", c.typed ? (ratios(ours, theirs, &Side::typeable) + "  ").c_str() : "",
                  ratios(ours, theirs, &Side::anon).c_str(), ratios(ours, theirs, &Side::cpu).c_str());
    }
    std::fflush(stdout);
    if (c.typed || c.projects == 0) fs::remove_all(data);
  }
  fs::remove_all(base);
  return 0;
}
