// The folder walk against ripgrep's file listing (`rg --files -j1`, which applies the same hidden,
// `.ignore` and `.gitignore` rules) on one generated project of 10,000 cards in 1,000 folders, and
// the reconciliation of that unchanged project against its own record. Warm cache; the medians
// and their ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "project/reconcile.h"
#include "project/walk.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tessomar_project;

fs::path g_root;
fs::path g_rg_out;

// Joins the pieces of a name (GCC 12 warns wrongly on chains of string additions).
std::string name(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s += p;
  return s;
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// 10 volumes × 9 parts × 10 chapters = 1,000 folders below the root, 10 cards in each, a body
// file in every tenth folder, and files that the ignore lists hide: build output and temporary
// files (.gitignore, inside a repository), drafts (.ignore in each volume), the metadata folder.
void make_project(const fs::path& root) {
  std::mt19937 rng(7);
  const std::string words[] = {"雨", "季", "手记", "the ", "river ",
                               "，", "。", "\n",   "山",   "light "};
  auto text = [&] {
    std::string s;
    std::size_t n = 20 + rng() % 300;
    for (std::size_t i = 0; i < n; ++i) s += words[rng() % 10];
    return s;
  };
  fs::create_directories(root / ".git");
  put(root / ".git/HEAD", "ref: refs/heads/main\n");
  put(root / ".gitignore", "*.tmp\nbuild/\n");
  put(root / ".ignore", ".tessomar/\n");
  put(root / ".tessomar/tree.yaml", "nodes: {}\norder: {}\n");
  for (int i = 0; i < 20; ++i) put(root / "build" / name({"out", std::to_string(i), ".md"}), "x");
  int folder = 0;
  for (int v = 0; v < 10; ++v) {
    fs::path vol = root / name({"第", std::to_string(v), "卷"});
    put(vol / ".ignore", "草稿*\n");
    put(vol / "草稿1.md", text());
    for (int p = 0; p < 9; ++p) {
      fs::path part = vol / name({"part ", std::to_string(p)});
      for (int c = 0; c < 10; ++c) {
        fs::path ch = part / name({"chapter-", std::to_string(c)});
        for (fs::path dir : {vol, part, ch}) {
          if (fs::exists(dir / "c0.md")) continue;
          for (int k = 0; k < 10; ++k)
            put(dir / name({"c", std::to_string(k), k % 4 == 3 ? ".txt" : ".md"}), text());
          if (folder++ % 10 == 0) put(dir / "_.md", text());
          put(dir / "scratch.tmp", "tmp");
        }
      }
    }
  }
}

int run_rg() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, g_rg_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string root = g_root.string();
  char* argv[] = {const_cast<char*>("rg"), const_cast<char*>("--files"), const_cast<char*>("-j1"),
                  root.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "rg", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Walk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(walk::walk(g_root));
}

void BM_RipgrepFiles(benchmark::State& state) {
  for (auto _ : state) {
    if (run_rg() != 0) state.SkipWithError("rg --files failed");
  }
}

// The stored record of the unchanged project, and the reads a reconciliation against it makes.
struct Unchanged {
  std::vector<walk::FsNode> nodes = walk::walk(g_root);
  TreeFile stored = tree::build_with(g_root, nodes, TreeFile{}, {}, true, nullptr).tree;
  std::size_t reads = 0;
  bool changed = false;
  tree::BuildEnv env;
  Unchanged() {
    env.on_read = [this](const std::string&) { ++reads; };
  }
  void run() {
    tree::Built b = tree::build_with(g_root, nodes, stored, {}, true, nullptr, env);
    changed = changed || b.changed;
    benchmark::DoNotOptimize(b);
  }
};

void BM_ReconcileUnchanged(benchmark::State& state) {
  Unchanged u;
  for (auto _ : state) u.run();
  state.counters["card_reads"] = static_cast<double>(u.reads);
  if (u.changed) state.SkipWithError("the unchanged project was reported as changed");
}

template <class F>
double time_ms(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The ratios, from rounds that run the three one after another, so that changes in the machine's
// load during the run touch all three alike.
void print_ratios(int rounds) {
  Unchanged u;
  std::vector<double> w, r, c;
  for (int i = 0; i < rounds; ++i) {
    w.push_back(time_ms([] { benchmark::DoNotOptimize(walk::walk(g_root)); }));
    r.push_back(time_ms(run_rg));
    c.push_back(time_ms([&] { u.run(); }));
  }
  double mw = median(w), mr = median(r), mc = median(c);
  std::printf(
      "\nmedians of %d interleaved rounds: walk %.2f ms, rg --files -j1 %.2f ms, "
      "reconcile unchanged %.2f ms (%zu card reads%s)\n",
      rounds, mw, mr, mc, u.reads, u.changed ? ", REPORTED AS CHANGED" : "");
  std::printf("walk / rg --files -j1: %.2f (target <= 1.0)\n", mw / mr);
  std::printf("reconcile unchanged / walk: %.2f (target <= 1.0)\n", mc / mw);
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/tsm-walk-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  g_root = fs::path(tmpl) / "project";
  g_rg_out = fs::path(tmpl) / "rg.out";
  make_project(g_root);

  // Warm the cache and check that both sides see the same files.
  std::size_t cards = 0, bodies = 0;
  for (const walk::FsNode& n : walk::walk(g_root)) {
    cards += n.is_dir ? 0 : 1;
    bodies += n.body_file ? 1 : 0;
  }
  run_rg();
  std::size_t rg_lines = 0;
  {
    std::ifstream in(g_rg_out);
    for (std::string line; std::getline(in, line);) ++rg_lines;
  }
  std::printf("walk: %zu cards + %zu folder bodies; rg --files: %zu files\n", cards, bodies,
              rg_lines);

  for (auto* b : {benchmark::RegisterBenchmark("BM_Walk", BM_Walk),
                  benchmark::RegisterBenchmark("BM_RipgrepFiles", BM_RipgrepFiles),
                  benchmark::RegisterBenchmark("BM_ReconcileUnchanged", BM_ReconcileUnchanged)}) {
    b->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios(21);

  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
