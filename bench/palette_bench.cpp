// The command palette, the insert palette and the jump list with a large project open, offscreen:
// what the author waits for after a keystroke in each one's input (the input's change handler, the render
// pass and the frame that shows the rows), for a first character, typing on, deleting back,
// clearing, a word found nowhere (every card's text searched) and a mark nearly every card holds.
// Projects of 10,000 and 100,000 cards (folders of 1,000 cards of about 3 KB of Chinese text; pass
// the card counts in thousands to change them), each open in a window of its own, with its search
// index built first, as the window's upkeep keeps it. The insert palette's search of the other
// projects never starts: its pause is held, so only the window's own work is timed. Wall and CPU
// time of the process per step; medians and spreads. Then, as "all in", the time from the
// keystroke until what is worked out off the window's thread for it (the cards found by their
// text, through the companion's search of the index) is in and painted, with the CPU time of the
// process and of the companion over the same span; each keystroke starts once the one before is
// all in.

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "bench/window_bench.h"
#include "desktop/app/app.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/jobs/jobs.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/palette/palette.h"
#include "desktop/pool/work_pool.h"
#include "desktop/search/search.h"
#include "desktop/studio/studio.h"
#include "desktop/views/root_view.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 9;

using Window = tsm_bench::BenchWindow;
using Sample = tsm_bench::Timing;
using tsm_bench::timed;

struct Series {
  std::vector<double> key, render, cpu, all_in, all_in_cpu;
};

std::string shown(const std::vector<double>& seconds) {
  const tsm_bench::Spread s = tsm_bench::spread(seconds);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%7.2f ms (%.2f–%.2f)", s.median * 1e3, s.low * 1e3, s.high * 1e3);
  return buf;
}

struct Key {
  const char* text;
  const char* what;
};
const Key kKeys[] = {{"卡", "a first character (every title holds it)"},
                     {"卡1", "typing on"},
                     {"卡12", "typing on"},
                     {"卡1", "deleting back"},
                     {"", "clearing"},
                     {"zq", "a word found nowhere (every text searched)"},
                     {"，", "a mark nearly every text holds"}};
// The word found nowhere: a new one each run, so no answer kept from an earlier one serves. The
// other queries are never among the answers kept when they come again.
constexpr std::size_t kNowhere = 5;
constexpr std::size_t kKeyCount = std::size(kKeys);

// One keystroke: the edit and its handler, the render pass, then the frame it leads to.
void keystroke(Window& w, tessomar_desktop::TextInput& input, const char* text, Series& into) {
  Sample render;
  Sample edit = timed([&] { input.replace_all_as_one_edit(text); });
  render = timed([&] { w.window->root().render(*w.app); });
  const Sample frame = timed([&] {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    w.window->repaint();
  });
  into.key.push_back(edit.wall + render.wall + frame.wall);
  into.cpu.push_back(edit.cpu + render.cpu + frame.cpu);
  into.render.push_back(render.wall);
  // The pool's answers come back as queued calls; each asks for a pass, which the window runs and
  // paints as the events are handled.
  const Sample rest = timed([&] {
    do {
      tessomar_desktop::work_pool().waitForDone();
      QApplication::processEvents();
    } while (!tessomar_desktop::work_pool().waitForDone(0));
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  });
  into.all_in.push_back(edit.wall + render.wall + frame.wall + rest.wall);
  into.all_in_cpu.push_back(edit.cpu + render.cpu + frame.cpu + rest.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  std::vector<int> thousands;
  for (int i = 1; i < argc; ++i) thousands.push_back(std::atoi(argv[i]));
  if (thousands.empty()) thousands = {10, 100};
  const fs::path base = tsm_bench::offscreen_data_root("tsm-palette-bench");
  QApplication qapp(argc, argv);
  std::printf("Palettes, %d keystrokes of each kind per size: median (lowest–highest)\n", kRuns);
  std::printf("key: the input's handler, the render pass and the frame; render: the pass alone\n");
  for (int k : thousands) {
    std::vector<fs::path> cards;
    const fs::path root = base / std::string("p").append(std::to_string(k));
    tsm_bench::write_card_project(root, k, 1000, cards);
    if (!tessomar_project::Project::open_impl(root, false)) return 1;
    if (!tessomar_desktop::jobs::capture({"--project", root.string(), "index"}, {.limit = std::chrono::minutes(10)})) {
      std::fprintf(stderr, "the search index of %s could not be built\n", root.c_str());
      return 1;
    }
    Window w = tsm_bench::open_bench_window(root);
    tessomar_desktop::App& app = *w.app;
    app.search().search_timer = [](int, std::function<void()>) {};
    // A card in the editor: the insert palette needs one to open.
    for (const auto& c : app.session().state().list) {
      if (c.kind == tessomar_project::NodeKind::file) {
        app.studio().select(c.id);
        break;
      }
    }
    app.frame().set_mode(tessomar_desktop::StudioMode::body);
    w.window->root().render(app);
    QApplication::processEvents();

    enum class List { command, insert, jump };
    for (const List list : {List::command, List::insert, List::jump}) {
      const bool insert = list == List::insert;
      std::vector<Series> series(kKeyCount);
      if (insert) {
        app.palette().open_palette();
      } else if (list == List::jump) {
        app.palette().toggle_jump();
      } else {
        app.palette().toggle();
      }
      w.window->root().render(app);
      QApplication::processEvents();
      tessomar_desktop::TextInput& input = insert ? *app.palette().palette_input() : *app.palette().cmdk_input();
      for (int run = 0; run < kRuns; ++run) {
        for (std::size_t i = 0; i < kKeyCount; ++i) {
          std::string text = kKeys[i].text;
          if (i == kNowhere) text += std::to_string(run);
          keystroke(w, input, text.c_str(), series[i]);
        }
      }
      app.frame().close_overlay();
      w.window->root().render(app);
      QApplication::processEvents();
      std::printf("%s, %d,000 cards\n", insert ? "Insert palette" : list == List::jump ? "Jump list" : "Command palette", k);
      for (std::size_t i = 0; i < kKeyCount; ++i) {
        std::printf("  \"%s\" %-44s key %s  cpu %s  render %s  all in %s  cpu %s\n", kKeys[i].text, kKeys[i].what,
                    shown(series[i].key).c_str(), shown(series[i].cpu).c_str(), shown(series[i].render).c_str(),
                    shown(series[i].all_in).c_str(), shown(series[i].all_in_cpu).c_str());
      }
      std::fflush(stdout);
    }
  }
  fs::remove_all(base);
  return 0;
}
