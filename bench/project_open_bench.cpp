// Opening a generated project of 10,000 cards (about 3 KB of Chinese text each, 100 folders):
// - with a current tree.yaml, against ripgrep's file listing of the same tree (`rg --files -j1`);
// - without tree.yaml (every card read, hashed and counted, the record written), against the
//   physical floor of reading and hashing the same files (`cat … | sha256sum`), and against the
//   same reads and hashes done in this process one file after another (no process per batch).
// Warm cache. Each benchmark times the reference in the same iterations and reports the ratio of
// the medians; the peak resident memory of a process that only opens the project is printed too.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "common/ident.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using namespace tessomar_project;
using Clock = std::chrono::steady_clock;

fs::path g_root;
fs::path g_list;  // NUL-separated card paths for the floor command

void make_project(const fs::path& root) {
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(root, 100, 100, cards);
  std::ofstream list(g_list, std::ios::binary);
  for (const fs::path& card : cards) list << card.string() << '\0';
}

using tsm_bench::self_cpu;

double run_shell(const std::string& command, double* cpu = nullptr) {
  tsm_bench::Timing t = tsm_bench::run_shell(command);
  if (cpu) *cpu = t.cpu;
  return t.wall;
}

using tsm_bench::median;

// Reads every card whole and hashes it, one after another; the wall time in seconds.
double read_and_hash_all() {
  std::ifstream list(g_list, std::ios::binary);
  std::vector<std::string> paths;
  for (std::string p; std::getline(list, p, '\0');) paths.push_back(p);
  auto t0 = Clock::now();
  for (const std::string& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(tessomar_common::sha256_hex(bytes));
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double open_once() {
  auto t0 = Clock::now();
  Result<Project> p = Project::open_impl(g_root, false);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!p) std::abort();
  benchmark::DoNotOptimize(p->built().resolved.size());
  return s;
}

void BM_OpenWithCurrentTree(benchmark::State& state) {
  std::vector<double> ours, ref, ours_cpu, ref_cpu;
  const std::string rg = "rg --files -j1 '" + g_root.string() + "' > /dev/null";
  for (auto _ : state) {
    double c0 = self_cpu();
    double s = open_once();
    ours_cpu.push_back(self_cpu() - c0);
    ours.push_back(s);
    state.SetIterationTime(s);
    double cpu = 0;
    ref.push_back(run_shell(rg, &cpu));
    ref_cpu.push_back(cpu);
  }
  state.counters["ratio_vs_rg"] = median(ours) / median(ref);
  state.counters["rg_ms"] = median(ref) * 1e3;
  state.counters["cpu_ratio_vs_rg"] = median(ours_cpu) / median(ref_cpu);
}
BENCHMARK(BM_OpenWithCurrentTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_OpenWithoutTree(benchmark::State& state) {
  std::vector<double> ours, ref;
  const std::string floor = "xargs -0 -a '" + g_list.string() + "' cat | sha256sum > /dev/null";
  for (auto _ : state) {
    fs::remove(tree_yaml(g_root));
    double s = open_once();
    ours.push_back(s);
    state.SetIterationTime(s);
    ref.push_back(run_shell(floor));
  }
  std::vector<double> inproc;
  for (int i = 0; i < 3; ++i) inproc.push_back(read_and_hash_all());
  state.counters["ratio_vs_cat_sha256sum"] = median(ours) / median(ref);
  state.counters["floor_ms"] = median(ref) * 1e3;
  state.counters["ratio_vs_read_hash_in_process"] = median(ours) / median(inproc);
}
BENCHMARK(BM_OpenWithoutTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// Peak resident memory of a child process that opens the project once (the parent's fixture
// generation does not count), before and after the open.
void report_rss(bool with_tree) {
  if (!with_tree) fs::remove(tree_yaml(g_root));
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    struct rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    Result<Project> p = Project::open_impl(g_root, false);
    ::getrusage(RUSAGE_SELF, &after);
    long out[2] = {before.ru_maxrss, p ? after.ru_maxrss : -1};
    (void)!::write(fds[1], out, sizeof out);
    ::_exit(0);
  }
  long in[2] = {0, 0};
  (void)!::read(fds[0], in, sizeof in);
  ::waitpid(pid, nullptr, 0);
  ::close(fds[0]);
  ::close(fds[1]);
  std::printf("peak RSS, open %s tree.yaml: %ld KiB (process before the open: %ld KiB)\n",
              with_tree ? "with" : "without", in[1], in[0]);
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/tsm-open-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  fs::path base = tmpl;
  g_root = base / "project";
  g_list = base / "cards.list";
  make_project(g_root);
  report_rss(false);  // the child writes the current tree.yaml
  report_rss(true);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(base);
  return 0;
}
