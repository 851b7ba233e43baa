// A change written by another process to one card of an open 10,000-card project (100 folders,
// about 3 KB of Chinese prose per card), until the window's card list holds the new text: the
// real pump, its 400 ms ticks and its spacing, offscreen, warm cache. Each run appends a line to a
// different card with a shell, waits for the list, then lets the spacing pass before the next run.
// Reported: the whole delay (target: within the 1.5 s the watch promises), and its two parts: the
// wait for the pump's tick after the event, and the rescan itself (scan on the pool, merge, list
// compare and reload on the UI thread); wall time, and this process's CPU time over the delay.

#include <QApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/session/session.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;

constexpr int kRuns = 9;
constexpr int kFolders = 100;
constexpr int kPerFolder = 100;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void spin_for(std::chrono::milliseconds wait) {
  const auto end = Clock::now() + wait;
  while (Clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// The id of card `c` of folder `f`.
std::string card_id(const App& app, int f, int c) {
  const std::string title = "卡" + std::to_string(c), folder = "第" + std::to_string(f) + "章";
  for (const auto& card : app.session().state().list) {
    if (card.title != title || !card.parent) continue;
    if (const auto* parent = app.session().card(*card.parent); parent && parent->title == folder) return card.id;
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const fs::path base = tsm_bench::offscreen_data_root("tsm-watch-bench");
  const fs::path root = base / "project";
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(root, kFolders, kPerFolder, cards);

  QApplication qapp(argc, argv);
  tessomar_desktop::MainWindow window("bench", [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.session().open_project_async(root.string(), tessomar_desktop::AfterOpen::stay());
  while (!app.session().project() || app.session().state().opening_path) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  if (!app.session().state().watch.watcher) return 1;
  spin_for(std::chrono::milliseconds(2000));

  std::vector<double> delay, tick_wait, rescan, cpu;
  for (int i = 0; i < kRuns; ++i) {
    const int f = (i * 37) % kFolders, c = (i * 53) % kPerFolder;
    const std::string id = card_id(app, f, c);
    const std::string marker = "改动" + std::to_string(i);
    const fs::path card = root / ("第" + std::to_string(f) + "章") / ("卡" + std::to_string(c) + ".md");
    const auto started_before = app.session().state().watch.rescan_started;
    tsm_bench::run_shell("printf '%s\\n' " + tsm_bench::quoted(marker) + " >> " + tsm_bench::quoted(card.string()));
    const auto t0 = Clock::now();
    const double c0 = tsm_bench::self_cpu();
    std::optional<Clock::time_point> rescan_at;
    while (app.session().card(id)->body.str().find(marker) == std::string::npos) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (!rescan_at && app.session().state().watch.rescan_started != started_before) rescan_at = Clock::now();
      if (ms_since(t0) > 10000) {
        std::fprintf(stderr, "run %d: the change never reached the card list\n", i);
        return 1;
      }
    }
    delay.push_back(ms_since(t0));
    cpu.push_back((tsm_bench::self_cpu() - c0) * 1e3);
    if (rescan_at) {
      tick_wait.push_back(std::chrono::duration<double, std::milli>(*rescan_at - t0).count());
      rescan.push_back(ms_since(*rescan_at));
    }
    spin_for(std::chrono::milliseconds(1700));
  }
  auto line = [](const char* what, const std::vector<double>& v) {
    const auto s = tsm_bench::spread(v);
    std::printf("  %-44s median %8.1f ms  (%.1f–%.1f)\n", what, s.median, s.low, s.high);
  };
  std::printf("a card written by another process reaching the card list of an open %d-card project, %d runs\n",
              kFolders * kPerFolder, kRuns);
  line("write -> card list (wall)", delay);
  line("  of which: waiting for the pump's tick", tick_wait);
  line("  of which: the rescan (scan, merge, reload)", rescan);
  line("CPU of this process over the delay", cpu);
  std::printf("  target: within 1500 ms; median / target = %.2f\n", tsm_bench::median(delay) / 1500.0);
  fs::remove_all(base);
  return 0;
}
