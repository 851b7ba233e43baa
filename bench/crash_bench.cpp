// Words lost in a crash: an author types at 8 keys a second into the main window (offscreen,
// Chinese and English text), the process is killed with SIGKILL at random moments (seeded), and
// after each restart, which takes the offer of the journal's words, the card must hold everything
// typed up to 1 s before the kill. Prints the keystrokes lost per kill (median, 90th percentile,
// worst) and how each restart found the text; exits 1 when a kill lost more than the last second.
//
//   bench_crash [--kills N] [--seed S] [--typist PATH]

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support.h"
#include "common/fs.h"
#include "common/process.h"
#include "desktop/save/tests/typed_text.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
namespace process = tessomar_common::process;
using Clock = std::chrono::steady_clock;

constexpr int kKeyEveryMs = 125;  // 8 keys a second
constexpr std::string_view kBase = "开头。\n";
constexpr auto kAllowed = std::chrono::seconds(1);

struct Key {
  std::size_t index;
  Clock::time_point at;
};

// One run of the typist: what it said, and when it was killed.
struct Run {
  int offers = -1;
  std::size_t from = 0;  // the typed characters the card held when typing began
  std::vector<Key> keys;
  Clock::time_point killed;
  bool ready = false;
};

// Reads the typist's lines until it is ready, then until `after_ready` has passed, then kills it
// with SIGKILL and reads what it said before it died.
Run run_typist(const fs::path& typist, const fs::path& root, std::chrono::milliseconds after_ready,
               const std::string& card_of_ready, std::string& card_text) {
  Run run;
  auto child = process::spawn(typist,
                              {"--project", root.string(), "--card", "稿", "--base", std::string(kBase), "--every",
                               std::to_string(kKeyEveryMs)},
                              process::Stdin::null);
  if (!child) {
    std::fprintf(stderr, "bench_crash: %s\n", child.error().to_string().c_str());
    std::exit(2);
  }
  process::Drain errors = process::drain_thread(std::move(child->err), 1 << 20);
  std::string pending;
  Clock::time_point deadline = Clock::time_point::max();
  bool killed = false;
  auto take_line = [&](const std::string& line) {
    if (line.starts_with("offers ")) run.offers = std::stoi(line.substr(7));
    if (line.starts_with("ready ")) {
      run.ready = true;
      run.from = std::stoul(line.substr(6));
      card_text = *tessomar_common::read_whole(card_of_ready);
      deadline = Clock::now() + after_ready;
    }
    if (line.starts_with("key ")) {
      const std::size_t space = line.find(' ', 4);
      run.keys.push_back({std::stoul(line.substr(4, space - 4)),
                          Clock::time_point(std::chrono::nanoseconds(std::stoll(line.substr(space + 1))))});
    }
  };
  char buffer[4096];
  while (true) {
    int wait_ms = -1;
    if (!killed && deadline != Clock::time_point::max()) {
      wait_ms = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    }
    pollfd p{child->out.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready == 0 && !killed) {
      run.killed = Clock::now();
      ::kill(child->pid, SIGKILL);
      killed = true;
      continue;
    }
    const ssize_t n = ::read(child->out.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      take_line(pending.substr(0, end));
    }
  }
  (void)process::wait_blocking(child->pid);
  std::optional<process::Drained> said = process::join_drain(errors);
  if (!run.ready) {
    std::fprintf(stderr, "bench_crash: the typist ended before it was ready\n%s\n", said ? said->bytes.c_str() : "");
    std::exit(2);
  }
  return run;
}

std::size_t percentile(std::vector<std::size_t> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int kills = 100;
  unsigned seed = 57;
  fs::path typist = TSM_CRASH_TYPIST;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--kills") kills = std::stoi(argv[i + 1]);
    if (key == "--seed") seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
    if (key == "--typist") typist = argv[i + 1];
  }
  const fs::path base = tsm_bench::offscreen_data_root("tessomar-crash");
  ::setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
  fs::create_directories(base / "run");
  ::chmod((base / "run").c_str(), 0700);
  const fs::path root = base / "书";
  if (!tessomar_project::Project::write_scaffold(root, "书")) return 2;
  if (!tessomar_common::atomic_write_durable(root / "稿.md", std::string(kBase))) return 2;

  std::mt19937 rng(seed);
  // Kills fall anywhere from the first key to well past the 2 s bound of the card's own save.
  std::uniform_int_distribution<int> moment_ms(100, 6000);
  std::vector<std::size_t> lost;
  int failures = 0;
  int offered = 0;
  std::optional<Run> previous;
  for (int round = 0; round <= kills; ++round) {
    std::string card;
    const bool last = round == kills;
    // The last start only recovers: it is killed as soon as it is ready.
    const Run run = run_typist(typist, root, std::chrono::milliseconds(last ? 0 : moment_ms(rng)),
                               (root / "稿.md").string(), card);
    const std::optional<std::size_t> held = tsm_crash::typed_in(card, kBase);
    if (!held || *held != run.from) {
      std::printf("restart %d: the card is not what was typed; stopping\n%s\n", round, card.c_str());
      return 1;
    }
    if (previous) {
      offered += run.offers > 0 ? 1 : 0;
      std::size_t must = previous->from;
      for (const Key& key : previous->keys) {
        if (key.at + kAllowed <= previous->killed) must = key.index + 1;
      }
      const std::size_t had = previous->keys.empty() ? previous->from : previous->keys.back().index + 1;
      if (*held < must || *held > had) {
        ++failures;
        std::printf("kill %d: the card holds %zu typed characters; %zu to %zu were due\n", round, *held, must, had);
      }
      lost.push_back(*held <= had ? had - *held : 0);
    }
    previous = run;
  }
  std::printf("crash: %d kills at 8 keys/s (seed %u); restarts offered the journal's words %d times\n", kills, seed,
              offered);
  std::printf("  keystrokes lost per kill: median %zu, 90th percentile %zu, worst %zu (1 s = 8 keys allowed)\n",
              percentile(lost, 0.5), percentile(lost, 0.9), percentile(lost, 1.0));
  std::printf("  kills that lost more than the last second: %d\n", failures);
  std::error_code ec;
  fs::remove_all(base, ec);
  return failures == 0 ? 0 : 1;
}
