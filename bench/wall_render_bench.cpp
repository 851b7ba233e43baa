// The card wall with a large folder open, offscreen: the time of the render pass that opens the
// wall of a folder of 5,000 cards (about 3 KB of Chinese text each) and of the pass after the grid
// is scrolled down by one screen, against the same passes on a folder of 50 cards. Both projects
// are open in two windows of one process, started the same way; the measured steps alternate
// between them, pairs of each. A render pass is `RootView::render`, which rebuilds what every view
// shows from `App`; the scroll's own tile placing is timed with its pass. Wall and CPU time of the
// process per step; medians, spreads and the ratio large / small.

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "desktop/app/app.h"
#include "desktop/app/main_window.h"
#include "desktop/views/card_wall.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;
using tessomar_desktop::MainWindow;

constexpr int kPairs = 15;

struct Window {
  std::unique_ptr<MainWindow> window;
  App* app = nullptr;
  std::string folder_id;
};

template <class Step>
tsm_bench::Timing timed(Step step) {
  const double c0 = tsm_bench::self_cpu();
  const auto t0 = Clock::now();
  step();
  return {std::chrono::duration<double>(Clock::now() - t0).count(), tsm_bench::self_cpu() - c0};
}

Window open_window(const fs::path& root) {
  Window w;
  w.window = std::make_unique<MainWindow>("bench", [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  w.window->resize(1240, 820);
  w.window->show();
  w.app = &w.window->app();
  w.app->account.signed_in = true;
  w.app->open_project_async(root.string(), tessomar_desktop::AfterOpen::studio());
  if (!QTest::qWaitFor([&] { return w.app->session.project && !w.app->session.opening_path && !w.app->cards.bodies_pending; },
                       120000)) {
    std::abort();
  }
  for (const auto& c : w.app->cards.list) {
    if (c.kind == tessomar_project::NodeKind::folder) {
      w.folder_id = c.id;
      break;
    }
  }
  w.window->root().render(*w.app);
  QApplication::processEvents();
  return w;
}

void report(const char* what, const tsm_bench::Series& small, const tsm_bench::Series& large) {
  std::printf("%s\n", what);
  tsm_bench::print("  50 cards   ", small);
  tsm_bench::print("  5,000 cards", large);
  std::printf("  ratio 5,000 / 50: wall %.2f  cpu %.2f\n", tsm_bench::median(large.wall) / tsm_bench::median(small.wall),
              tsm_bench::median(large.cpu) / tsm_bench::median(small.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = tsm_bench::offscreen_data_root("tsm-wall-bench");
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(base / "small", 1, 50, cards);
  tsm_bench::write_card_project(base / "large", 1, 5000, cards);

  QApplication qapp(argc, argv);
  Window small = open_window(base / "small");
  Window large = open_window(base / "large");

  tsm_bench::Series small_open, large_open, small_scroll, large_scroll;
  for (int i = 0; i < kPairs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternate which window goes first.
      Window& w = (turn == 0) == (i % 2 == 0) ? small : large;
      const bool is_small = &w == &small;
      // Leave the wall, then open the folder's wall afresh from its first row.
      w.app->set_mode(tessomar_desktop::StudioMode::body);
      w.window->root().render(*w.app);
      QApplication::processEvents();
      w.app->select(w.folder_id);
      (is_small ? small_open : large_open).add(timed([&] { w.window->root().render(*w.app); }));
      QApplication::processEvents();
      auto* grid = w.window->findChild<tessomar_desktop::WallGrid*>("wall-grid");
      if (grid == nullptr) std::abort();
      (is_small ? small_scroll : large_scroll).add(timed([&] {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + grid->viewport()->height());
        w.window->root().render(*w.app);
      }));
      QApplication::processEvents();
    }
  }

  std::printf("Card wall render passes, %d alternated pairs: median (lowest–highest)\n", kPairs);
  report("opening the wall of the folder", small_open, large_open);
  report("scrolling one screen down", small_scroll, large_scroll);
  fs::remove_all(base);
  return 0;
}
