// Restoring the backup on a new computer with the stand-in companion, whole process, against what
// a restore cannot do without: `cp -r` of the same cloud folder plus the one deliberate
// key-stretching step (scrypt at the backup's cost, run by `openssl kdf`), which opens the backup's
// key from the author's passphrase. Ours is `sync restore --passphrase-stdin` then
// `sync pull --all` into an empty data root, as the window's restore runs them. Two sizes: five
// small books (20 cards of about 3 KB each) and ten times as many. Each iteration runs one pair,
// alternating which side goes first, each into a fresh folder; warm cache. Reports the medians and
// the spread (min–max) of wall and CPU time of both sides and the ratio of the medians.
//
// Run pinned, as the figures are given: taskset -c 0,1 build/release/bench/bench_restore

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support.h"
#include "workspace/templates.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::quoted;

constexpr int kCardsPerBook = 20;
constexpr std::size_t kCardBytes = 3000;
const std::string kPassphrase = "雨夜听风 remember the harbour";

fs::path g_base;

struct Cloud {
  fs::path folder;
  fs::path passphrase_file;
};

std::string env_for(const fs::path& root, const fs::path& home, const fs::path& cloud) {
  return "env TESSOMAR_ROOT=" + quoted(root.string()) + " HOME=" + quoted(home.string()) + " TESSOMAR_CLOUD=" + quoted(cloud.string()) +
         " ";
}

// A computer with `books` books backed up into a cloud folder of their own.
Cloud make_cloud(int books) {
  const fs::path at = g_base / ("books-" + std::to_string(books));
  const fs::path root = at / "a", home = at / "a-home";
  fs::create_directories(home);
  std::mt19937 rng(11);
  for (int b = 0; b < books; ++b) {
    auto made = tessomar_workspace::create_project_unique_at(root, home / "tessomar", "书" + std::to_string(b), "blank");
    if (!made) std::abort();
    for (int c = 0; c < kCardsPerBook; ++c)
      std::ofstream(*made / ("第" + std::to_string(c) + "节.md"), std::ios::binary) << tsm_bench::prose(rng, kCardBytes);
  }
  Cloud cloud{at / "cloud", at / "passphrase"};
  std::ofstream(cloud.passphrase_file, std::ios::binary) << kPassphrase;
  const std::string env = env_for(root, home, cloud.folder) + quoted(TSM_STANDIN_PATH);
  (void)tsm_bench::run_shell(env + " --json sync enable --passphrase-stdin < " + quoted(cloud.passphrase_file.string()) +
                             " > /dev/null && " + env + " --json sync on --all > /dev/null");
  return cloud;
}

std::string restore_command(const Cloud& cloud) {
  const fs::path root = g_base / "new", home = g_base / "new-home";
  const std::string env = env_for(root, home, cloud.folder) + quoted(TSM_STANDIN_PATH);
  return "rm -rf " + quoted(root.string()) + " " + quoted(home.string()) + " && mkdir -p " + quoted(home.string()) + " && " + env +
         " --json sync restore --passphrase-stdin < " + quoted(cloud.passphrase_file.string()) + " > /dev/null && " + env +
         " --json sync pull --all > /dev/null";
}

// The backup's own cost (N = 2^18, r = 8, p = 1) over a salt of its size.
std::string copy_command(const Cloud& cloud) {
  const fs::path dest = g_base / "copied";
  return "rm -rf " + quoted(dest.string()) + " && cp -r " + quoted(cloud.folder.string()) + " " + quoted(dest.string()) +
         " && openssl kdf -keylen 32 -kdfopt " + quoted("pass:" + kPassphrase) +
         " -kdfopt hexsalt:00112233445566778899aabbccddeeff -kdfopt n:262144 -kdfopt r:8 -kdfopt p:1"
         " -kdfopt maxmem_bytes:300000000 SCRYPT > /dev/null";
}

void BM_RestoreAgainstCopy(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  const Cloud cloud = make_cloud(books);
  const std::string ours = restore_command(cloud), ref = copy_command(cloud);
  (void)tsm_bench::run_shell(ours);  // warms the cache for both sides
  (void)tsm_bench::run_shell(ref);
  tsm_bench::Series restore, copy;
  bool ours_first = true;
  for (auto _ : state) {
    if (ours_first) {
      restore.add(tsm_bench::run_shell(ours));
      copy.add(tsm_bench::run_shell(ref));
    } else {
      copy.add(tsm_bench::run_shell(ref));
      restore.add(tsm_bench::run_shell(ours));
    }
    ours_first = !ours_first;
    state.SetIterationTime(restore.wall.back() / 1e3);
  }
  const double ratio = tsm_bench::median(restore.wall) / tsm_bench::median(copy.wall);
  state.counters["wall_ratio"] = ratio;
  state.counters["cpu_ratio"] = tsm_bench::median(restore.cpu) / tsm_bench::median(copy.cpu);
  std::printf("%d books of %d cards, %zu pairs\n", books, kCardsPerBook, restore.wall.size());
  tsm_bench::print("  restore + pull    ", restore);
  tsm_bench::print("  cp -r + one scrypt", copy);
  std::printf("  ratio of wall medians: %.2f\n", ratio);
}
BENCHMARK(BM_RestoreAgainstCopy)->Arg(5)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  g_base = tsm_bench::scratch_folder("tsm-restore-bench");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_base);
  return 0;
}
