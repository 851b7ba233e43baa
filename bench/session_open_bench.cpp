// Opening a generated project of 10,000 cards (about 3 KB of Chinese text each, 100 folders) into
// the window, offscreen: the time from `App::open_project_async` until a render pass has drawn the
// studio with the first card in the editor, against the project library's own open of the same
// folder (`Project::open_impl`), both in this process, alternated, warm cache, the record current.
// Wall and CPU time (all threads of the process) per pair; medians, spreads and their ratios. The
// longest gap between two turns of the UI thread's event loop during each window open is the most
// the author could have waited for the window to answer.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "desktop/app/app.h"
#include "desktop/app/main_window.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::AfterOpen;
using tessomar_desktop::App;
using tessomar_project::Project;

constexpr int kPairs = 9;

// CPU time of this process so far, all threads.
double self_cpu() {
  struct rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Sample {
  double wall = 0;
  double cpu = 0;
};

Sample library_open(const fs::path& root) {
  const double c0 = self_cpu();
  const auto t0 = Clock::now();
  auto project = Project::open_impl(root, false);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!project) std::abort();
  return {wall, self_cpu() - c0};
}

// Opens the project into the window and turns the event loop until a render pass has drawn it
// with a card in the editor; `longest_gap` is the longest time between two turns meanwhile.
Sample window_open(App& app, const fs::path& root, double& longest_gap) {
  app.unload_project();
  app.clear_editor();
  bool drawn = false;
  auto connection = QObject::connect(&app, &App::render_requested, &app, [&] {
    if (app.session.project && app.editor.editing_id) drawn = true;
  });
  QElapsedTimer turn;
  QTimer ticker;
  longest_gap = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest_gap = std::max(longest_gap, static_cast<double>(turn.nsecsElapsed()) / 1e9);
    turn.restart();
  });
  const double c0 = self_cpu();
  const auto t0 = Clock::now();
  turn.start();
  ticker.start(0);
  app.open_project_async(root.string(), AfterOpen::studio());
  while (!drawn) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = self_cpu() - c0;
  ticker.stop();
  QObject::disconnect(connection);
  return {wall, cpu};
}

// "median ms (lowest–highest)".
std::string shown(const std::vector<double>& seconds) {
  const tsm_bench::Spread s = tsm_bench::spread(seconds);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%7.1f ms (%.1f–%.1f)", s.median * 1e3, s.low * 1e3, s.high * 1e3);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = tsm_bench::offscreen_base("tsm-session-bench");
  if (base.empty()) return 1;
  const fs::path root = base / "project";
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(root, 100, 100, cards);
  library_open(root);  // writes the current tree.yaml and warms the cache

  QApplication qapp(argc, argv);
  tessomar_desktop::MainWindow window("bench", [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  window.show();
  App& app = window.app();
  app.account.signed_in = true;

  std::vector<double> lib_wall, lib_cpu, win_wall, win_cpu, gaps;
  for (int i = 0; i < kPairs; ++i) {
    double gap = 0;
    const bool window_first = i % 2 == 0;
    if (window_first) {
      const Sample w = window_open(app, root, gap);
      win_wall.push_back(w.wall);
      win_cpu.push_back(w.cpu);
    }
    const Sample l = library_open(root);
    lib_wall.push_back(l.wall);
    lib_cpu.push_back(l.cpu);
    if (!window_first) {
      const Sample w = window_open(app, root, gap);
      win_wall.push_back(w.wall);
      win_cpu.push_back(w.cpu);
    }
    gaps.push_back(gap);
  }

  using tsm_bench::median;
  std::printf("10,000 cards, %d alternated pairs: median (lowest–highest)\n", kPairs);
  std::printf("  library open  wall %s  cpu %s\n", shown(lib_wall).c_str(), shown(lib_cpu).c_str());
  std::printf("  window open   wall %s  cpu %s\n", shown(win_wall).c_str(), shown(win_cpu).c_str());
  std::printf("  ratio window / library: wall %.2f  cpu %.2f\n", median(win_wall) / median(lib_wall),
              median(win_cpu) / median(lib_cpu));
  std::printf("  longest UI-thread gap of each open: %s\n", shown(gaps).c_str());
  fs::remove_all(base);
  return 0;
}
