// The studio's card tree with a large project open, offscreen: the time of one render pass of the
// window right after a keystroke in the tree filter, and right after a folder of 1,000 cards is
// unfolded, in a project of 10,000 cards (10 folders of 1,000 cards of about 3 KB of Chinese text),
// against the same passes in a project of 100 cards (10 folders of 10). Both projects are open in
// two windows of one process, started the same way; the measured steps alternate between them,
// pairs of each. A render pass is `RootView::render`, which rebuilds what every view shows from
// `App`; the frame after it (layout and paint of the window) is shown apart. Wall and CPU time of
// the process per step; medians, spreads and their ratios.

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "bench/window_bench.h"
#include "desktop/app/app.h"
#include "desktop/app/main_window.h"
#include "desktop/cards/card_list.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPairs = 15;

using Window = tsm_bench::BenchWindow;
using Sample = tsm_bench::Timing;
using tsm_bench::timed;

Window open_window(const fs::path& root) {
  Window w = tsm_bench::open_bench_window(root);
  w.app->cards.collapsed_ids = tessomar_desktop::data::default_collapsed(w.app->cards.list);
  w.window->root().render(*w.app);
  QApplication::processEvents();
  return w;
}

// One render pass, then the frame it leads to.
void pass(Window& w, Sample& render, Sample& frame) {
  render = timed([&] { w.window->root().render(*w.app); });
  frame = timed([&] {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    w.window->repaint();
  });
}

struct Series {
  std::vector<double> wall, cpu, frame;
  void add(const Sample& s, const Sample& f) {
    wall.push_back(s.wall);
    cpu.push_back(s.cpu);
    frame.push_back(f.wall);
  }
};

std::string shown(const std::vector<double>& seconds) {
  const tsm_bench::Spread s = tsm_bench::spread(seconds);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%6.2f ms (%.2f–%.2f)", s.median * 1e3, s.low * 1e3, s.high * 1e3);
  return buf;
}

void report(const char* what, const Series& small, const Series& large) {
  std::printf("%s\n", what);
  std::printf("  100 cards     render wall %s  cpu %s  frame %s\n", shown(small.wall).c_str(), shown(small.cpu).c_str(),
              shown(small.frame).c_str());
  std::printf("  10,000 cards  render wall %s  cpu %s  frame %s\n", shown(large.wall).c_str(), shown(large.cpu).c_str(),
              shown(large.frame).c_str());
  std::printf("  ratio 10,000 / 100: render wall %.2f  cpu %.2f\n", tsm_bench::median(large.wall) / tsm_bench::median(small.wall),
              tsm_bench::median(large.cpu) / tsm_bench::median(small.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = tsm_bench::offscreen_data_root("tsm-tree-bench");
  std::vector<fs::path> cards;
  tsm_bench::write_card_project(base / "small", 10, 10, cards);
  tsm_bench::write_card_project(base / "large", 10, 1000, cards);
  for (const char* name : {"small", "large"}) {
    if (!tessomar_project::Project::open_impl(base / name, false)) return 1;
  }

  QApplication qapp(argc, argv);
  Window small = open_window(base / "small");
  Window large = open_window(base / "large");

  Series small_key, large_key, small_unfold, large_unfold, small_idle, large_idle;
  const char* keys[] = {"卡1", "卡12", "卡1", ""};
  for (int i = 0; i < kPairs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternate which window goes first.
      Window& w = (turn == 0) == (i % 2 == 0) ? small : large;
      const bool is_small = &w == &small;
      Sample render, frame;
      for (const char* text : keys) {
        w.app->inputs.tree_search_input->replace_all_as_one_edit(text);
        pass(w, render, frame);
        (is_small ? small_key : large_key).add(render, frame);
      }
      w.app->toggle_collapse(w.folder_id);
      pass(w, render, frame);
      (is_small ? small_unfold : large_unfold).add(render, frame);
      pass(w, render, frame);
      (is_small ? small_idle : large_idle).add(render, frame);
      w.app->toggle_collapse(w.folder_id);
      w.window->root().render(*w.app);
      QApplication::processEvents();
    }
  }

  std::printf("Card tree render passes, %d alternated pairs (4 keystrokes a pair): median (lowest–highest)\n", kPairs);
  report("after a keystroke in the tree filter", small_key, large_key);
  report("after unfolding a folder (10 cards / 1,000 cards)", small_unfold, large_unfold);
  report("a pass with nothing changed", small_idle, large_idle);
  fs::remove_all(base);
  return 0;
}
