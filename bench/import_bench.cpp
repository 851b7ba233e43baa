// Importing 2,000 text files (10 MB of Chinese prose in 20 folders) into an empty project with the
// stand-in companion, whole process, against what an import replaces: `cp -r` of the same folder
// into the project plus the project open that follows (a fresh process that opens the project and
// records the new cards, as the application does after the copy). Each iteration runs one pair,
// alternating which side goes first, each side into a fresh project; warm cache. Reports the
// medians and the spread (min–max) of wall and CPU time for both sides and the ratios of the
// medians.
//
// Run with `--open <root>` this program is the opener of the reference side.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using tessomar_project::Project;
using tsm_bench::Timing;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kFileBytes = 4960;  // about 5,000 bytes each, 10 MB in all

fs::path g_base;
fs::path g_source;
std::string g_self;

void make_source() {
  std::mt19937 rng(7);
  for (int f = 0; f < kFolders; ++f) {
    fs::path dir = g_source / ("第" + std::to_string(f) + "章");
    fs::create_directories(dir);
    for (int c = 0; c < kFilesPerFolder; ++c)
      std::ofstream(dir / ("节" + std::to_string(c) + ".md"), std::ios::binary) << tsm_bench::prose(rng, kFileBytes);
  }
}

fs::path fresh_project(const char* name) {
  fs::path root = g_base / name;
  fs::remove_all(root);
  if (!Project::write_scaffold(root, "基准")) std::abort();
  return root;
}

// Spelled out: std::quoted would be found for std::string arguments too.
std::string shell_word(const std::string& text) { return tsm_bench::quoted(text); }

Timing import_once() {
  fs::path root = fresh_project("imported");
  return tsm_bench::run_shell(shell_word(TSM_STANDIN_PATH) + " --project " + shell_word(root.string()) +
                              " --json import --progress " + shell_word(g_source.string()) + " > /dev/null");
}

Timing copy_and_open_once() {
  fs::path root = fresh_project("copied");
  return tsm_bench::run_shell("cp -r " + shell_word(g_source.string()) + " " + shell_word(root.string() + "/") +
                              " && " + shell_word(g_self) + " --open " + shell_word(root.string()));
}

void BM_ImportAgainstCopyAndOpen(benchmark::State& state) {
  std::vector<double> import_wall, import_cpu, ref_wall, ref_cpu;
  (void)import_once();  // warms the cache for both sides
  (void)copy_and_open_once();
  bool import_first = true;
  for (auto _ : state) {
    Timing a, b;
    if (import_first) {
      a = import_once();
      b = copy_and_open_once();
    } else {
      b = copy_and_open_once();
      a = import_once();
    }
    import_first = !import_first;
    import_wall.push_back(a.wall);
    import_cpu.push_back(a.cpu);
    ref_wall.push_back(b.wall);
    ref_cpu.push_back(b.cpu);
    state.SetIterationTime(a.wall);
  }
  auto iw = tsm_bench::spread(import_wall), ic = tsm_bench::spread(import_cpu), rw = tsm_bench::spread(ref_wall),
       rc = tsm_bench::spread(ref_cpu);
  state.counters["wall_ratio"] = iw.median / rw.median;
  state.counters["cpu_ratio"] = ic.median / rc.median;
  std::printf("%zu pairs, median (min-max) in ms\n", import_wall.size());
  std::printf("  import:       wall %.0f (%.0f-%.0f)  cpu %.0f (%.0f-%.0f)\n", iw.median * 1e3, iw.low * 1e3,
              iw.high * 1e3, ic.median * 1e3, ic.low * 1e3, ic.high * 1e3);
  std::printf("  cp -r + open: wall %.0f (%.0f-%.0f)  cpu %.0f (%.0f-%.0f)\n", rw.median * 1e3, rw.low * 1e3,
              rw.high * 1e3, rc.median * 1e3, rc.low * 1e3, rc.high * 1e3);
  std::printf("  ratio of medians: wall %.2f  cpu %.2f\n", iw.median / rw.median, ic.median / rc.median);
}
BENCHMARK(BM_ImportAgainstCopyAndOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return Project::open_impl(argv[2], false) ? 0 : 1;
  g_self = fs::canonical("/proc/self/exe").string();
  char tmpl[] = "/tmp/tsm-import-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  g_base = tmpl;
  g_source = g_base / "稿件";
  make_source();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_base);
  return 0;
}
