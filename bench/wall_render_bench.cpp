// The card wall with a large folder open, offscreen: the time of the render pass that opens the
// wall of a folder of 5,000 cards (about 3 KB of Chinese text each) and of the pass after the grid
// is scrolled down by one screen, against the same passes on a folder of 50 cards. Both projects
// are open in two windows of one process, started the same way; the measured steps alternate
// between them, pairs of each. A render pass is `RootView::render`, which rebuilds what every view
// shows from `App`; the scroll's own tile placing is timed with its pass. Wall and CPU time of the
// process per step; medians, spreads and the ratio large / small.

#include <QScrollBar>

#include <cstdio>
#include <vector>

#include "bench/window_bench.h"
#include "desktop/frame/frame.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/studio/studio.h"
#include "desktop/wall/card_wall.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::BenchWindow;
using tsm_bench::timed;

constexpr int kPairs = 15;

void report(const char* what, const tsm_bench::Series& small, const tsm_bench::Series& large) {
  std::printf("%s\n", what);
  tsm_bench::print("  50 cards   ", small);
  tsm_bench::print("  5,000 cards", large);
  std::printf("  ratio 5,000 / 50: wall %.2f  cpu %.2f\n", tsm_bench::median(large.wall) / tsm_bench::median(small.wall),
              tsm_bench::median(large.cpu) / tsm_bench::median(small.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const fs::path base = tsm_bench::offscreen_data_root("tsm-wall-bench");
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(base / "small", 1, 50, cards);
  tsm_bench::write_card_project(base / "large", 1, 5000, cards);

  QApplication qapp(argc, argv);
  BenchWindow small = tsm_bench::open_bench_window(base / "small");
  BenchWindow large = tsm_bench::open_bench_window(base / "large");

  tsm_bench::Series small_open, large_open, small_scroll, large_scroll;
  for (int i = 0; i < kPairs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternate which window goes first.
      BenchWindow& w = (turn == 0) == (i % 2 == 0) ? small : large;
      const bool is_small = &w == &small;
      // Leave the wall, then open the folder's wall afresh from its first row.
      w.app->frame().set_mode(tessomar_desktop::StudioMode::body);
      w.window->root().render(*w.app);
      QApplication::processEvents();
      w.app->studio().select(w.folder_id);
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
