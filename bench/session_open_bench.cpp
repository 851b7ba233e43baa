// Opening a generated project of 10,000 cards (about 3 KB of Chinese text each, 100 folders) into
// the window, offscreen: the time from `App::open_project_async` until the window has painted the
// studio with the first card's text in the editor, against the project library's own open of the same
// folder (`Project::open_impl`). Both opens are started the same way: from the UI thread, run on
// the shared thread pool, and done when their answer is back on the UI thread. Alternated pairs,
// warm cache, the record current; wall and CPU time (all threads of the process) per open, medians,
// spreads and their ratios. A 1 ms timer on the UI thread, running during both opens alike, gives
// the longest gap between two turns of its event loop: the most the author could have waited for
// the window to answer; it runs until that paint is done, as the author waits for it. The time
// until the render pass that shows the card, before its paint, is shown apart. `--cards=100000`
// opens 100,000 cards (1,000 folders).

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/paint_seen.h"
#include "bench/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/pool/work_pool.h"
#include "desktop/components/text_input.h"
#include "desktop/look/font_register.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/tests/state_access.h"
#include "platform/memory.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::AfterOpen;
using tessomar_desktop::App;
using tessomar_project::Project;

constexpr int kPairs = 9;

using tsm_bench::self_cpu;

struct Sample {
  double wall = 0;
  double cpu = 0;
  double faults = 0;  // minor page faults of the whole process: memory touched for the first time
};

double minor_faults() {
  struct rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_minflt);
}

// Turns the UI thread's event loop until `done` holds, timing from `start` on; `longest_gap` is the
// longest time between two turns meanwhile.
template <class Start, class Done>
Sample timed(Start start, Done done, double& longest_gap) {
  QElapsedTimer turn;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  longest_gap = 0;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest_gap = std::max(longest_gap, static_cast<double>(turn.nsecsElapsed()) / 1e9);
    turn.restart();
  });
  const double c0 = self_cpu();
  const double f0 = minor_faults();
  const auto t0 = Clock::now();
  turn.start();
  ticker.start(1);
  start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = self_cpu() - c0;
  const double faults = minor_faults() - f0;
  ticker.stop();
  longest_gap = std::max(longest_gap, static_cast<double>(turn.nsecsElapsed()) / 1e9);
  return {wall, cpu, faults};
}

using tsm_bench::PaintSeen;

Sample library_open(App& app, const fs::path& root, double& longest_gap) {
  bool opened = false;
  return timed(
      [&] {
        app.run_in_background([root] { return static_cast<bool>(Project::open_impl(root, false)); },
                              [&opened](App&, bool ok) {
                                if (!ok) std::abort();
                                opened = true;
                              });
      },
      [&] { return opened; }, longest_gap);
}

// Opens the project into the window until the window has painted it with a card's text in the
// editor; `passed` is the time until the render pass that shows the card, before that paint.
Sample window_open(App& app, const fs::path& root, double& longest_gap, double& passed) {
  app.session().unload();
  app.save().clear();
  const auto shows_card = [&app] {
    return app.session().project() && app.save().state().editing_id && app.editor()->isVisible();
  };
  bool drawn = false;
  PaintSeen painted(app.editor()->plain_editor()->viewport(), [&] { drawn = drawn || shows_card(); });
  const auto t0 = Clock::now();
  passed = 0;
  auto connection = QObject::connect(&app, &App::render_requested, &app, [&] {
    if (passed == 0 && shows_card()) passed = std::chrono::duration<double>(Clock::now() - t0).count();
  });
  const Sample s = timed([&] { app.session().open_project_async(root.string(), AfterOpen::studio()); },
                         [&] { return drawn; }, longest_gap);
  QObject::disconnect(connection);
  // The replaced list is freed on the pool; the next open starts on an idle pool.
  tessomar_desktop::work_pool().waitForDone();
  return s;
}

// "median ms (lowest–highest)".
std::string shown(const std::vector<double>& seconds) { return tsm_bench::spread_ms(seconds); }

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  // This program stands in for the application's process, so it starts as the application does,
  // with the allocator's rules for reusing freed memory; both opens measured run under them.
  platform::reuse_freed_memory();
  int folders = 100;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cards=100000") == 0) {
      folders = 1000;
    } else {
      std::fprintf(stderr, "usage: bench_session_open [--cards=100000]\n");
      return 2;
    }
  }
  const fs::path base = tsm_bench::offscreen_data_root("tsm-session-bench");
  const fs::path root = base / "project";
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(root, folders, 100, cards);
  // Writes the current tree.yaml and warms the cache.
  if (!Project::open_impl(root, false)) return 1;

  QApplication qapp(argc, argv);
  const tessomar_desktop::PrefGet prefs = [](std::string_view key) { return tessomar_workspace::pref_get(key); };
  // The window is dressed as the application's start dresses it, so its paint is the author's.
  tessomar_desktop::install_font_substitutions();
  tessomar_desktop::theme::inject(tessomar_desktop::theme::load(prefs), qapp);
  tessomar_desktop::MainWindow window("bench", prefs);
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  // The application asks for its start-up open once the window has drawn its first frame, and
  // this program stands in for that start: it shows the window and waits for that frame before
  // the first pair. The frame's own time is shown on a line of its own.
  bool first_frame = false;
  double first_frame_gap = 0;
  const Sample shown_at = timed(
      [&] {
        window.show();
        window.after_first_frame([&first_frame] { first_frame = true; });
      },
      [&] { return first_frame; }, first_frame_gap);

  std::vector<double> lib_wall, lib_cpu, lib_gaps, lib_faults, win_wall, win_cpu, win_gaps, win_faults, passes;
  for (int i = 0; i < kPairs; ++i) {
    double gap = 0;
    double passed = 0;
    const auto window = [&] {
      const Sample w = window_open(app, root, gap, passed);
      win_wall.push_back(w.wall);
      win_cpu.push_back(w.cpu);
      win_gaps.push_back(gap);
      win_faults.push_back(w.faults);
      passes.push_back(passed);
    };
    const bool window_first = i % 2 == 0;
    if (window_first) window();
    const Sample l = library_open(app, root, gap);
    lib_wall.push_back(l.wall);
    lib_cpu.push_back(l.cpu);
    lib_gaps.push_back(gap);
    lib_faults.push_back(l.faults);
    if (!window_first) window();
  }

  using tsm_bench::median;
  std::printf("%zu cards, %d alternated pairs: median (lowest–highest)\n", cards.size(), kPairs);
  std::printf("  library open  wall %s  cpu %s\n", shown(lib_wall).c_str(), shown(lib_cpu).c_str());
  std::printf("  window open   wall %s  cpu %s\n", shown(win_wall).c_str(), shown(win_cpu).c_str());
  std::printf("  ratio window / library: wall %.2f  cpu %.2f\n", median(win_wall) / median(lib_wall),
              median(win_cpu) / median(lib_cpu));
  std::printf("  longest UI-thread gap: window open %s, library open %s\n", shown(win_gaps).c_str(),
              shown(lib_gaps).c_str());
  std::printf("  window open until its render pass, before the paint: %s, ratio to library %.2f\n",
              shown(passes).c_str(), median(passes) / median(lib_wall));
  const tsm_bench::Spread wf = tsm_bench::spread(win_faults);
  const tsm_bench::Spread lf = tsm_bench::spread(lib_faults);
  std::printf("  minor page faults per open: window %.0f (%.0f–%.0f), library %.0f (%.0f–%.0f)\n", wf.median, wf.low,
              wf.high, lf.median, lf.low, lf.high);
  // An author's first open starts in a fresh process: the first pair, window first.
  std::printf("  first pair: window open wall %.1f ms, library open wall %.1f ms\n", win_wall.front() * 1e3,
              lib_wall.front() * 1e3);
  std::printf("  first pair: window open longest UI-thread gap %.1f ms\n", win_gaps.front() * 1e3);
  std::printf("  window's first frame, before the first pair: wall %.1f ms, longest UI-thread gap %.1f ms\n",
              shown_at.wall * 1e3, first_frame_gap * 1e3);
  fs::remove_all(base);
  return 0;
}
