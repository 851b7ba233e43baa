// Opening projects of 1,000, 10,000 and 100,000 cards, laid out flat, 100 cards per folder and
// 20 folder levels deep. Every figure comes from fresh processes: the open (`open_once`) and each
// reference run as whole programs, alternated pair by pair (the order flips every pair), after
// one unmeasured warm-up of each, so the page cache is warm for both and neither runs in a
// process the other has warmed. Reported per figure: the medians of both sides with their range,
// and the median and range of the per-pair ratios, for wall time and for CPU time (all threads of
// the process; steadier than wall time on a shared machine).
//
//   open, current tree.yaml   against `find <root> -printf '%s %T@ %p\n'` (the one stat per file
//                             the open needs) and, beside it, `rg --files -j1`
//   open, no tree.yaml        every card read, hashed and counted, the record written; against our
//                             own reader (list, open, read whole, SHA-256) on one thread, both
//                             held to one CPU, and on the open's own thread count
//   rescan, unchanged         an open project rescanned as in the background (no card read),
//                             timed inside its process; against a second listing-and-stat pass
//                             timed inside its process, and `find` as a whole process
//   peak RSS                  of the open with a current tree.yaml
//
// Usage: bench_open [--pairs N] [--sizes 1000,10000] [--layouts flat,folders,deep] [--against PATH]
// The default sizes keep `scripts/bench` short; `--sizes 1000,10000,100000` adds the large project
// (a few minutes per layout). `--against` names another build's `open_once` (an earlier commit's),
// run as one more reference of the open with a current tree.yaml, paired with ours like the others.
// Fixtures are generated in a scratch folder under $TMPDIR and removed afterwards.

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "common/parallel.h"
#include "platform/fd.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;

fs::path g_bin;      // folder of this program and its helpers
std::string g_against;  // another build's open_once, or empty

// -- Running a program ---------------------------------------------------------------------------
// Unlike the shared whole-process runner, this one keeps the program's own report of its phases,
// can hold it to one CPU, and takes its peak memory.

struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds of the process and its threads
  long rss_kib = 0;
  std::string out;  // standard output
};

// Runs `argv` to completion, optionally held to one CPU; exits the benchmark when it fails.
Sample run(const std::vector<std::string>& argv, int pin_cpu = -1) {
  std::optional<platform::Pipe> output = platform::make_pipe(O_CLOEXEC);
  if (!output) std::abort();
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (pin_cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(pin_cpu, &set);
      ::sched_setaffinity(0, sizeof set, &set);
    }
    ::dup2(output->write.get(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  output->write.reset();
  Sample s;
  char buf[4096];
  for (ssize_t n; (n = ::read(output->read.get(), buf, sizeof buf)) > 0;)
    if (s.out.size() < 4096) s.out.append(buf, static_cast<std::size_t>(n));
  output.reset();
  int status = 0;
  struct rusage r{};
  ::wait4(pid, &status, 0, &r);
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.cpu = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
          static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  s.rss_kib = r.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed (status %d): %s\n", status, argv[0].c_str());
    std::exit(1);
  }
  return s;
}

// A sample whose times are the ones the program printed about its own phase.
Sample self_timed(Sample s) {
  std::istringstream in(s.out);
  in >> s.wall >> s.cpu;
  return s;
}

// -- Statistics ----------------------------------------------------------------------------------

using tsm_bench::Spread;
using tsm_bench::spread;

std::string ms(const Spread& s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.1f ms [%.1f-%.1f]", s.median * 1e3, s.low * 1e3, s.high * 1e3);
  return buf;
}

std::string ratio(const Spread& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2fx [%.2f-%.2f]", s.median, s.low, s.high);
  return buf;
}

// One reference and its samples, paired with the open's.
struct Side {
  Side(std::string name, std::vector<std::string> argv, bool timed_inside = false, int pin_cpu = -1)
      : name(std::move(name)), argv(std::move(argv)), timed_inside(timed_inside), pin_cpu(pin_cpu) {}

  std::string name;
  std::vector<std::string> argv;
  bool timed_inside;
  int pin_cpu;
  std::vector<Sample> samples;

  Sample once() const {
    Sample s = run(argv, pin_cpu);
    return timed_inside ? self_timed(std::move(s)) : s;
  }
};

// Runs the open and its references in alternating order, `pairs` times after one warm-up each,
// with `before` called ahead of every run of the open; prints one line per reference.
void compare(const std::string& figure, Side ours, std::vector<Side> refs, int pairs,
             const std::function<void()>& before = {}) {
  auto run_ours = [&](bool keep) {
    if (before) before();
    Sample s = ours.once();
    if (keep) ours.samples.push_back(std::move(s));
  };
  run_ours(false);
  for (Side& r : refs) r.once();
  for (int p = 0; p < pairs; ++p) {
    if (p % 2 == 0) run_ours(true);
    for (Side& r : refs) r.samples.push_back(r.once());
    if (p % 2 == 1) run_ours(true);
  }
  auto pick = [](const std::vector<Sample>& v, double Sample::*f) {
    std::vector<double> out;
    for (const Sample& s : v) out.push_back(s.*f);
    return out;
  };
  Spread wall = spread(pick(ours.samples, &Sample::wall));
  Spread cpu = spread(pick(ours.samples, &Sample::cpu));
  std::printf("  %-28s %s, CPU %s\n", figure.c_str(), ms(wall).c_str(), ms(cpu).c_str());
  for (const Side& r : refs) {
    std::vector<double> wall_ratio, cpu_ratio;
    for (int p = 0; p < pairs; ++p) {
      wall_ratio.push_back(ours.samples[p].wall / r.samples[p].wall);
      cpu_ratio.push_back(ours.samples[p].cpu / std::max(r.samples[p].cpu, 1e-6));
    }
    std::printf("    vs %-32s %s, CPU %s: wall ratio %s, CPU ratio %s\n", r.name.c_str(),
                ms(spread(pick(r.samples, &Sample::wall))).c_str(),
                ms(spread(pick(r.samples, &Sample::cpu))).c_str(), ratio(spread(wall_ratio)).c_str(),
                ratio(spread(cpu_ratio)).c_str());
  }
  auto peak = [](const Side& side, const char* whose) {
    if (side.samples.front().rss_kib <= 0 || side.timed_inside) return;
    std::vector<double> mib;
    for (const Sample& s : side.samples) mib.push_back(static_cast<double>(s.rss_kib) / 1024);
    Spread rss = spread(mib);
    std::printf("    peak RSS%s %.1f MiB [%.1f-%.1f]\n", whose, rss.median, rss.low, rss.high);
  };
  peak(ours, "");
  for (const Side& r : refs) peak(r, (" of " + r.name).c_str());
  std::fflush(stdout);
}

// -- Fixtures ------------------------------------------------------------------------------------

enum class Layout { flat, folders, deep };

const char* layout_name(Layout l) {
  switch (l) {
    case Layout::flat: return "flat";
    case Layout::folders: return "folders";
    case Layout::deep: return "deep";
  }
  return "";
}

// Cards of 500 to 3,000 bytes of Chinese prose; every tenth a .txt card. flat: all in the root;
// folders: 100 per folder; deep: 100 per folder at the bottom of a chain of 19 folders.
void make_project(const fs::path& root, std::size_t cards, Layout layout) {
  std::mt19937 rng(11);
  if (!tessomar_project::Project::write_scaffold(root, "基准")) std::abort();
  fs::path base = root;
  if (layout == Layout::deep)
    for (int level = 1; level < 20; ++level) base /= "层" + std::to_string(level);
  for (std::size_t c = 0; c < cards; ++c) {
    fs::path dir = layout == Layout::flat ? root : base / ("第" + std::to_string(c / 100) + "章");
    if (c % 100 == 0) fs::create_directories(dir);
    std::string text = tsm_bench::prose(rng, 500 + rng() % 2500);
    std::ofstream(dir / ("卡片" + std::to_string(c) + (c % 10 == 9 ? ".txt" : ".md")), std::ios::binary) << text;
  }
}

void bench_fixture(const fs::path& tmp, std::size_t cards, Layout layout, int pairs) {
  fs::path root = tmp / (std::string(layout_name(layout)) + "-" + std::to_string(cards));
  make_project(root, cards, layout);
  const std::string r = root.string();
  const std::string open_once = (g_bin / "open_once").string();
  const std::string floor = (g_bin / "floor_reader").string();
  const std::size_t threads = tessomar_common::usable_cores();
  std::printf("\n%zu cards, %s:\n", cards, layout_name(layout));
  auto drop_tree = [&] { fs::remove(tessomar_project::tree_yaml(root)); };

  Side find{"find -printf", {"find", r, "-printf", "%s %T@ %p\n"}};
  Side rg{"rg --files -j1", {"rg", "--files", "-j1", r}};
  compare("open, no tree.yaml, 1 CPU", {"open", {open_once, "open", r}, false, 0},
          {{"reader, 1 thread, 1 CPU", {floor, "read", "1", r}, false, 0}}, pairs, drop_tree);
  compare("open, no tree.yaml, " + std::to_string(threads) + " CPUs", {"open", {open_once, "open", r}},
          {{"reader, " + std::to_string(threads) + " threads", {floor, "read", std::to_string(threads), r}}},
          pairs, drop_tree);
  // The last open above wrote the current tree.yaml.
  std::vector<Side> current_refs = {find, rg};
  if (!g_against.empty()) current_refs.push_back({"other build's open", {g_against, "open", r}});
  compare("open, current tree.yaml", {"open", {open_once, "open", r}}, current_refs, pairs);
  compare("rescan, unchanged", {"rescan", {open_once, "rescan", r}, true},
          {{"second stat pass, in process", {floor, "stat", r}, true}, find}, pairs);
  fs::remove_all(root);
}

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 7;
  std::vector<std::size_t> sizes = {1000, 10000};
  std::vector<Layout> layouts = {Layout::flat, Layout::folders, Layout::deep};
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--pairs") {
      pairs = std::max(1, std::atoi(value.c_str()));
    } else if (flag == "--sizes") {
      sizes.clear();
      for (const std::string& s : split_list(value)) sizes.push_back(std::stoul(s));
    } else if (flag == "--layouts") {
      layouts.clear();
      for (const std::string& s : split_list(value))
        for (Layout l : {Layout::flat, Layout::folders, Layout::deep})
          if (s == layout_name(l)) layouts.push_back(l);
    } else if (flag == "--against") {
      g_against = fs::absolute(value).string();
    }
  }
  g_bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path tmpl = tsm_bench::scratch_folder("tsm-open-bench");
  std::printf("open benchmark: %d pairs per figure, medians [min-max]; ratios are ours / reference\n", pairs);
  for (std::size_t cards : sizes)
    for (Layout layout : layouts) bench_fixture(tmpl, cards, layout, pairs);
  fs::remove_all(tmpl);
  return 0;
}
