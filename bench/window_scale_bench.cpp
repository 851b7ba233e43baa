// The window with a large project, offscreen, at 10,000 and 100,000 cards (folders of 1,000 cards
// of about 3 KB of Chinese text, and one card of 1 MB in the first folder): what an author waits
// for and what the window holds.
//   open to idle      from `open_project_async` until the project is open, the shared pool has
//                     nothing left running and the event loop has turned once more; wall and CPU
//                     time of the process, and the longest gap between two turns of the UI thread's
//                     event loop meanwhile. The first open runs in a fresh process; the project is
//                     then closed and opened again for the other samples. `--hold` and `--against`
//                     also give the first open's idle from the process's start, the CPU time with
//                     the companion's children in, and the largest of those children.
//   memory            resident and anonymous memory of the process once the first open is idle,
//                     and its peak resident size so far, against the same figures read just before
//                     the open (the empty window)
//   switch to a card  from selecting the 1 MB card in the studio to the paint of the editor with
//                     that card in it, and the longest gap meanwhile; paired with the same switch to
//                     a 3 KB card, alternated, the editor left on the other card between
// Each size runs in a process of its own, so that no size's memory is left in another's figures.
// Usage: bench_window_scale [cards ...]   (default: 10000 100000)
//        bench_window_scale --hold <project> [opens]   opens the project to idle (once, or closes
//                                              and opens it again `opens` times), prints its memory
//                                              and exits: for a memory profiler to run it under
//        bench_window_scale --against <other bench_window_scale> [cards ...]
//                                              the first open of each size in a fresh process, this
//                                              build's and the other's (an earlier commit's) `--hold`
//                                              alternated, 7 pairs: open to idle and memory when idle
//        bench_window_scale --fixture <cards> <folder>   writes the project the sizes use, for a profiler
// Fixtures are written in a scratch folder under $TMPDIR and removed afterwards.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "bench/paint_seen.h"
#include "bench/loop_timing.h"
#include "bench/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/look/font_register.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/pool/work_pool.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "platform/memory.h"
#include "project/project.h"
#include "workspace/store.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;

constexpr int kOpens = 7;
constexpr int kPairs = 9;
constexpr std::size_t kLongCardBytes = 1 << 20;

using tsm_bench::Sample;
using tsm_bench::timed_until;

using tsm_bench::PaintSeen;

// The process's memory from /proc/self/status, in MiB: resident, anonymous resident, peak resident.
struct Memory {
  double rss = 0, anon = 0, peak = 0;
  double heap = 0;  // what the allocator has handed out and not had back
};

Memory memory_now() {
  Memory m;
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    auto field = [&](const char* name, double& out) {
      if (line.starts_with(name)) out = std::atof(line.c_str() + std::strlen(name)) / 1024;
    };
    field("VmRSS:", m.rss);
    field("RssAnon:", m.anon);
    field("VmHWM:", m.peak);
  }
  const struct mallinfo2 heap = ::mallinfo2();
  m.heap = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024 * 1024);
  return m;
}

// Since the process started, in seconds, as the system counts it: the loader and every library's
// start-up are in, which a clock read in `main` would miss.
double since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis; the start time is the 22nd field.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
         std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU time of the process and of its children waited for (the companion's calls), in seconds, and
// the largest resident size any of those children reached, in MiB.
struct WithChildren {
  double cpu = 0, child_peak = 0;
};
WithChildren with_children() {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  return {seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime),
          static_cast<double>(children.ru_maxrss) / 1024};
}

std::string shown(const std::vector<double>& seconds) { return tsm_bench::spread_ms(seconds, 8); }

bool idle(App& app) {
  const auto& state = app.session().state();
  return app.session().project() && !state.opening_path &&
         tessomar_desktop::work_pool().activeThreadCount() == 0;
}

Sample open_to_idle(App& app, const fs::path& root) {
  bool settled = false;
  return timed_until([&] { app.session().open_project_async(root.string(), tessomar_desktop::AfterOpen::studio()); },
               [&] {
                 // Idle once, then one more turn of the loop with nothing left for it.
                 if (!idle(app)) {
                   settled = false;
                   return false;
                 }
                 if (settled) return true;
                 settled = true;
                 return false;
               });
}

// The first card of the list with this title.
std::string id_of(App& app, const std::string& title) {
  for (const auto& c : app.session().state().list)
    if (c.kind == tessomar_project::NodeKind::file && c.title == title) return c.id;
  std::fprintf(stderr, "no card %s\n", title.c_str());
  std::abort();
}

// Selects the card in the studio and waits for the editor's paint with it in.
Sample switch_to(tessomar_desktop::MainWindow& window, App& app, const std::string& id) {
  bool drawn = false;
  PaintSeen painted(app.editor()->plain_editor()->viewport(), [&] {
    drawn = drawn || (app.save().state().editing_id == id && app.editor()->isVisible());
  });
  return timed_until(
      [&] {
        app.studio().select(id);
        window.root().render(app);
      },
      [&] { return drawn; });
}

// `hold` opens (none: the whole benchmark) and the memory printed after the first and the last.
int measure(std::size_t cards, const fs::path& root, int hold, int argc, char** argv) {
  platform::reuse_freed_memory();
  QApplication qapp(argc, argv);
  const tessomar_desktop::PrefGet prefs = [](std::string_view key) { return tessomar_workspace::pref_get(key); };
  tessomar_desktop::install_font_substitutions();
  tessomar_desktop::theme::inject(tessomar_desktop::theme::load(prefs), qapp);
  tessomar_desktop::MainWindow window("bench", prefs);
  window.resize(1240, 820);
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  bool first_frame = false;
  window.show();
  window.after_first_frame([&first_frame] { first_frame = true; });
  while (!first_frame) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const Memory empty = memory_now();

  std::vector<double> wall, cpu, gaps;
  Memory open{};
  for (int i = 0; i < (hold > 0 ? hold : kOpens); ++i) {
    if (i > 0) {
      app.session().unload();
      app.save().clear();
      tessomar_desktop::work_pool().waitForDone();
      QCoreApplication::processEvents();
    }
    const Sample s = open_to_idle(app, root);
    wall.push_back(s.wall);
    cpu.push_back(s.cpu);
    gaps.push_back(s.gap);
    if (i == 0) open = memory_now();
    if (hold > 0 && i == 0) {
      const double started = since_process_start();
      const WithChildren whole = with_children();
      std::printf("open to idle wall %.1f ms  cpu %.1f ms; RSS %.1f MiB  anonymous %.1f MiB  peak RSS %.1f MiB"
                  "  heap %.1f MiB; from the process start %.1f ms  cpu with the children %.1f ms"
                  "  children's peak RSS %.1f MiB\n",
                  s.wall * 1e3, s.cpu * 1e3, open.rss, open.anon, open.peak, open.heap, started * 1e3, whole.cpu * 1e3,
                  whole.child_peak);
    }
  }
  const Memory reopened = memory_now();
  if (hold > 0) {
    if (hold > 1) {
      std::printf("after %d opens: RSS %.1f MiB  anonymous %.1f MiB  peak RSS %.1f MiB  heap %.1f MiB\n", hold,
                  reopened.rss, reopened.anon, reopened.peak, reopened.heap);
    }
    return 0;
  }

  const std::string long_id = id_of(app, "长卡");
  const std::string short_id = id_of(app, "卡1");
  switch_to(window, app, short_id);
  std::vector<double> long_wall, long_cpu, long_gap, short_wall, short_cpu, short_gap;
  for (int i = 0; i < kPairs; ++i) {
    // The editor is on the other card before each timed switch.
    for (bool to_long : {i % 2 == 0, i % 2 != 0}) {
      switch_to(window, app, to_long ? short_id : long_id);
      tessomar_desktop::work_pool().waitForDone();
      const Sample s = switch_to(window, app, to_long ? long_id : short_id);
      (to_long ? long_wall : short_wall).push_back(s.wall);
      (to_long ? long_cpu : short_cpu).push_back(s.cpu);
      (to_long ? long_gap : short_gap).push_back(s.gap);
    }
  }

  using tsm_bench::median;
  std::printf("%zu cards: median (lowest–highest)\n", cards);
  std::printf("  open to idle, %d opens   wall %s  cpu %s  longest gap %s\n", kOpens, shown(wall).c_str(),
              shown(cpu).c_str(), shown(gaps).c_str());
  std::printf("  first open (fresh process) wall %.1f ms  cpu %.1f ms  longest gap %.1f ms\n", wall.front() * 1e3,
              cpu.front() * 1e3, gaps.front() * 1e3);
  std::printf("  memory, empty window:        RSS %.1f MiB  anonymous %.1f MiB\n", empty.rss, empty.anon);
  std::printf("  memory, first open idle:     RSS %.1f MiB  anonymous %.1f MiB  peak RSS %.1f MiB  heap %.1f MiB\n",
              open.rss, open.anon, open.peak, open.heap);
  std::printf("  memory, after %d opens:       RSS %.1f MiB  anonymous %.1f MiB  peak RSS %.1f MiB  heap %.1f MiB\n",
              kOpens, reopened.rss, reopened.anon, reopened.peak, reopened.heap);
  std::printf("  switch to the 1 MB card, %d runs  wall %s  cpu %s  longest gap %s\n", kPairs,
              shown(long_wall).c_str(), shown(long_cpu).c_str(), shown(long_gap).c_str());
  std::printf("  switch to a 3 KB card, %d runs   wall %s  cpu %s  longest gap %s\n", kPairs,
              shown(short_wall).c_str(), shown(short_cpu).c_str(), shown(short_gap).c_str());
  std::printf("  ratio 1 MB / 3 KB switch: wall %.2f  cpu %.2f\n", median(long_wall) / median(short_wall),
              median(long_cpu) / median(short_cpu));
  std::fflush(stdout);
  return 0;
}

// Writes the project of `cards` cards the benchmark opens: folders of 1,000 cards and the long card.
bool write_fixture(std::size_t cards, const fs::path& root) {
  std::vector<fs::path> written;
  tsm_bench::write_card_project(root, static_cast<int>(std::max<std::size_t>(cards / 1000, 1)),
                                static_cast<int>(std::min<std::size_t>(cards, 1000)), written);
  std::mt19937 rng(5);
  std::ofstream(written.front().parent_path() / "长卡.md", std::ios::binary) << tsm_bench::prose(rng, kLongCardBytes);
  // Writes the current tree.yaml and warms the cache.
  return static_cast<bool>(tessomar_project::Project::open_impl(root, false));
}

// What one `--hold` run printed: the open's wall and CPU time (ms) and the memory once idle (MiB).
struct Held {
  double wall = 0, cpu = 0, rss = 0, anon = 0, peak = 0, heap = 0, started = 0, whole_cpu = 0, child_peak = 0;
};

Held run_hold(const std::string& bench, const fs::path& root, const fs::path& out) {
  tsm_bench::run_shell(tsm_bench::quoted(bench) + " --hold " + tsm_bench::quoted(root.string()) + " > " +
                       tsm_bench::quoted(out.string()));
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  Held h;
  const int read = std::sscanf(line.c_str(),
                               "open to idle wall %lf ms cpu %lf ms; RSS %lf MiB anonymous %lf MiB peak RSS %lf MiB "
                               "heap %lf MiB; from the process start %lf ms cpu with the children %lf ms "
                               "children's peak RSS %lf MiB",
                               &h.wall, &h.cpu, &h.rss, &h.anon, &h.peak, &h.heap, &h.started, &h.whole_cpu, &h.child_peak);
  // An earlier build prints only the figures up to the heap's.
  if (read < 5) {
    std::fprintf(stderr, "unreadable --hold line: %s\n", line.c_str());
    std::abort();
  }
  return h;
}

void print_pair(const char* what, const char* unit, const std::vector<double>& ours, const std::vector<double>& ref) {
  const tsm_bench::Spread o = tsm_bench::spread(ours), r = tsm_bench::spread(ref);
  std::printf("  %-22s this %9.1f %s (%.1f–%.1f)   other %9.1f %s (%.1f–%.1f)   ratio %.2f\n", what, o.median, unit,
              o.low, o.high, r.median, unit, r.low, r.high, r.median > 0 ? o.median / r.median : 0.0);
}

int against(const std::string& other, std::vector<std::size_t> sizes) {
  constexpr int kHeldPairs = 7;
  const fs::path base = tsm_bench::scratch_folder("tsm-window-scale-against");
  const std::string self = fs::canonical("/proc/self/exe").string();
  for (std::size_t cards : sizes) {
    const fs::path root = base / std::string("p").append(std::to_string(cards));
    if (!write_fixture(cards, root)) return 1;
    std::vector<Held> ours, ref;
    for (int i = 0; i < kHeldPairs; ++i) {
      for (bool ours_now : {i % 2 == 0, i % 2 != 0}) {
        (ours_now ? ours : ref).push_back(run_hold(ours_now ? self : other, root, base / "held.txt"));
      }
    }
    auto field = [](const std::vector<Held>& runs, double Held::*f) {
      std::vector<double> out;
      for (const Held& h : runs) out.push_back(h.*f);
      return out;
    };
    std::printf("%zu cards, first open in a fresh process, %d alternated pairs: median (lowest–highest)\n", cards,
                kHeldPairs);
    print_pair("open to idle, wall", "ms ", field(ours, &Held::wall), field(ref, &Held::wall));
    print_pair("open to idle, CPU", "ms ", field(ours, &Held::cpu), field(ref, &Held::cpu));
    print_pair("start to idle, wall", "ms ", field(ours, &Held::started), field(ref, &Held::started));
    print_pair("CPU with the companion", "ms ", field(ours, &Held::whole_cpu), field(ref, &Held::whole_cpu));
    print_pair("companion's peak RSS", "MiB", field(ours, &Held::child_peak), field(ref, &Held::child_peak));
    print_pair("idle RSS", "MiB", field(ours, &Held::rss), field(ref, &Held::rss));
    std::vector<double> ours_mb = field(ours, &Held::rss), ref_mb = field(ref, &Held::rss);
    for (double& v : ours_mb) v *= 1.048576;
    for (double& v : ref_mb) v *= 1.048576;
    print_pair("idle RSS", "MB ", ours_mb, ref_mb);
    print_pair("idle anonymous", "MiB", field(ours, &Held::anon), field(ref, &Held::anon));
    print_pair("peak RSS", "MiB", field(ours, &Held::peak), field(ref, &Held::peak));
    std::fflush(stdout);
    fs::remove_all(root);
  }
  fs::remove_all(base);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  if (argc == 4 && std::strcmp(argv[1], "--fixture") == 0) return write_fixture(std::stoul(argv[2]), argv[3]) ? 0 : 1;
  if (argc >= 3 && std::strcmp(argv[1], "--against") == 0) {
    std::vector<std::size_t> sizes;
    for (int i = 3; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};
    return against(fs::absolute(argv[2]).string(), std::move(sizes));
  }
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
    return measure(std::stoul(argv[2]), argv[3], 0, 1, argv);
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--hold") == 0) {
    const fs::path base = tsm_bench::offscreen_data_root("tsm-window-hold");
    const int status = measure(0, argv[2], argc == 4 ? std::stoi(argv[3]) : 1, 1, argv);
    fs::remove_all(base);
    return status;
  }
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  const fs::path base = tsm_bench::offscreen_data_root("tsm-window-scale-bench");
  const std::string self = fs::canonical("/proc/self/exe").string();
  for (std::size_t cards : sizes) {
    const fs::path root = base / std::string("p").append(std::to_string(cards));
    if (!write_fixture(cards, root)) return 1;
    std::string n = std::to_string(cards), r = root.string();
    char* child_argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--one"), n.data(),
                          r.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, child_argv, environ) != 0) return 1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    fs::remove_all(root);
  }
  fs::remove_all(base);
  return 0;
}
