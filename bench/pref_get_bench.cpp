// Reading one preference from a 50 MB store, as the window does at start-up, one open per call.
// Each round is a fresh process that makes 20 calls: the first open of the file in a process checks
// its integrity (every page), later opens skip the check. The first call is therefore what every
// call cost when each open checked the file, and the later calls are what they cost now.
// Seven rounds; medians and spread of wall time per call, and the CPU time of each process.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int child(int calls) {
  std::vector<double> times;
  for (int i = 0; i < calls; ++i) {
    Clock::time_point t0 = Clock::now();
    if (tessomar_workspace::pref_get("lang") != "en") return 3;
    times.push_back(us_since(t0));
  }
  double first = times.front();
  times.erase(times.begin());
  std::printf("%.1f %.1f\n", first, median(times));
  return 0;
}

void fill_store(const fs::path& root) {
  if (!tessomar_workspace::pref_set("lang", "en")) std::abort();
  fs::path db;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename() == "tessomar.sqlite") db = entry.path();
  sqlite3* raw = nullptr;
  if (sqlite3_open(db.c_str(), &raw) != SQLITE_OK) std::abort();
  const char* sql =
      "CREATE TABLE bench_filler(a BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
      "WHERE i<12800) INSERT INTO bench_filler SELECT randomblob(4000) FROM n; PRAGMA wal_checkpoint(TRUNCATE);";
  if (sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(raw);
  std::printf("store: %.1f MB\n", static_cast<double>(fs::file_size(db)) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return child(std::atoi(argv[2]));

  char tmpl[] = "/tmp/tsm-prefbench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  setenv("TESSOMAR_ROOT", root.c_str(), 1);
  fill_store(root);

  std::vector<double> first, later, cpu;
  for (int round = 0; round < 7; ++round) {
    std::optional<platform::Pipe> answer = platform::make_pipe(O_CLOEXEC);
    if (!answer) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(answer->write.get(), 1);
      execl("/proc/self/exe", argv[0], "--child", "20", static_cast<char*>(nullptr));
      _exit(127);
    }
    answer->write.reset();
    char buf[128] = {};
    ssize_t got = read(answer->read.get(), buf, sizeof buf - 1);
    answer.reset();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double a = 0, b = 0;
    if (got <= 0 || std::sscanf(buf, "%lf %lf", &a, &b) != 2 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return 1;
    first.push_back(a);
    later.push_back(b);
    cpu.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  }
  auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::make_pair(v.front(), v.back());
  };
  auto [f_lo, f_hi] = spread(first);
  auto [l_lo, l_hi] = spread(later);
  std::printf("pref_get, checking open (every call before):  median %.0f us (%.0f..%.0f)\n", median(first), f_lo, f_hi);
  std::printf("pref_get, later opens (every call after):     median %.0f us (%.0f..%.0f)\n", median(later), l_lo, l_hi);
  std::printf("ratio after/before: %.3f; CPU per process of 20 calls: median %.1f ms\n", median(later) / median(first),
              median(cpu));
  fs::remove_all(root);
  return 0;
}
