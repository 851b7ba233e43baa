// The studio's card tree with a large project open, offscreen: what the author waits for after a
// keystroke in the tree filter (the input's change handler, the render pass and the frame that
// shows the rows), for each kind of keystroke: the first character of a filter (every card's text
// searched), typing on, deleting back, and clearing the filter; and the render pass right after a
// folder of 1,000 cards is unfolded. A project of 10,000 cards (10 folders of 1,000 cards of about
// 3 KB of Chinese text) against one of 100 cards (10 folders of 10). Both projects are open in two
// windows of one process, started the same way; the measured steps alternate between them, pairs
// of each. A render pass is `RootView::render`, which rebuilds what every view shows from `App`;
// the frame after it (layout and paint of the window) is shown apart. Wall and CPU time of the
// process per step; medians, spreads and their ratios.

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
#include "desktop/cards/cards.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "desktop/tests/state_access.h"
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
  tsm_desktop_test::state_of(w.app->cards()).collapsed_ids = tessomar_desktop::data::default_collapsed(w.app->session().state().list);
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

// `step` names what the wall and CPU figures time.
void report(const char* what, const Series& small, const Series& large, const char* step = "render") {
  std::printf("%s\n", what);
  std::printf("  100 cards     %s wall %s  cpu %s  frame %s\n", step, shown(small.wall).c_str(), shown(small.cpu).c_str(),
              shown(small.frame).c_str());
  std::printf("  10,000 cards  %s wall %s  cpu %s  frame %s\n", step, shown(large.wall).c_str(), shown(large.cpu).c_str(),
              shown(large.frame).c_str());
  std::printf("  ratio 10,000 / 100: %s wall %.2f  cpu %.2f\n", step, tsm_bench::median(large.wall) / tsm_bench::median(small.wall),
              tsm_bench::median(large.cpu) / tsm_bench::median(small.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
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

  // The filter's text after each keystroke: a first character, typing on, deleting back, clearing.
  struct Key {
    const char* text;
    const char* what;
  };
  const Key keys[] = {{"卡", "the first character of a filter"},
                      {"卡1", "typing on"},
                      {"卡12", "typing on"},
                      {"卡1", "deleting back"},
                      {"", "clearing the filter"}};
  constexpr std::size_t kKeys = std::size(keys);
  std::vector<Series> small_key(kKeys), large_key(kKeys), small_key_pass(kKeys), large_key_pass(kKeys);
  Series small_unfold, large_unfold, small_idle, large_idle;
  for (int i = 0; i < kPairs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // Alternate which window goes first.
      Window& w = (turn == 0) == (i % 2 == 0) ? small : large;
      const bool is_small = &w == &small;
      Sample render, frame;
      for (std::size_t k = 0; k < kKeys; ++k) {
        // From the keystroke's edit of the input to the painted rows.
        Sample edit = timed([&] { w.app->cards().tree_search_input()->replace_all_as_one_edit(keys[k].text); });
        pass(w, render, frame);
        (is_small ? small_key_pass : large_key_pass)[k].add(render, frame);
        edit.wall += render.wall + frame.wall;
        edit.cpu += render.cpu + frame.cpu;
        (is_small ? small_key : large_key)[k].add(edit, frame);
      }
      w.app->cards().toggle_collapse(w.folder_id);
      pass(w, render, frame);
      (is_small ? small_unfold : large_unfold).add(render, frame);
      pass(w, render, frame);
      (is_small ? small_idle : large_idle).add(render, frame);
      w.app->cards().toggle_collapse(w.folder_id);
      w.window->root().render(*w.app);
      QApplication::processEvents();
    }
  }

  std::printf("Card tree, %d alternated pairs: median (lowest–highest)\n", kPairs);
  std::printf("A keystroke in the tree filter to the rows shown: the input's handler, the render pass and the frame\n");
  for (std::size_t k = 0; k < kKeys; ++k) {
    report((std::string("\"") + keys[k].text + "\": " + keys[k].what).c_str(), small_key[k], large_key[k], "key to rows");
    report("  the render pass alone", small_key_pass[k], large_key_pass[k]);
  }
  report("after unfolding a folder (10 cards / 1,000 cards)", small_unfold, large_unfold);
  report("a pass with nothing changed", small_idle, large_idle);
  fs::remove_all(base);
  return 0;
}
