// Switching the studio to a long card, in a window with the application's theme and fonts (run it
// under Xvfb with QT_QPA_PLATFORM=xcb for the real window system): from selecting the card to the
// end of the editor's first paint with it in, for cards of 1 MB and 10 MB of Chinese Markdown (sections of prose with
// emphasis, links, lists, tables, formulas and code), paired with the same switch to a 3 KB card;
// and what the first keystrokes in the long card add to the process's anonymous memory.
//   one process  each size in its own fresh offscreen window: the editor goes back and forth
//                between the 3 KB card and the long one, each switch timed to its paint (wall
//                and CPU time of the process, and the longest gap between two turns of the event
//                loop until that paint), the pool left to finish between switches; then four
//                visits to the long card, keys posted one every 50 ms over the first 2 s of the
//                first visit and each timed to the editor's next paint (median and worst), and
//                the anonymous memory the later visits add to the first's, and on the first
//                visit, once it settled, keys at a writer's pace (one every 170 ms for 4 s) timed
//                the same way (median and worst); then 40 keystrokes
//                typed into the long card, one loop turn each, and the anonymous memory before
//                them and once the editor is idle after them
//   --against    this build's and another build's (an earlier commit's) process alternated, 7
//                pairs per size, each process reporting the median of its own switches: the
//                medians of both sides with their range and the ratio of the medians
// Usage: bench_long_card_switch [--against <other bench_long_card_switch>] [--pairs N] [sizes in MB ...]
//        (default sizes: 1 10; 7 pairs)
//        bench_long_card_switch --one <project> <long card title>   one process, one size, one line
//        bench_long_card_switch --fixture <MB> <folder>   writes the project of a size (its long card
//                                                         titled 长卡<MB>), for a profiler
// Fixtures are written in a scratch folder under $TMPDIR and removed afterwards.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/markdown_fixture.h"
#include "bench/paint_seen.h"
#include "bench/support.h"
#include "bench/loop_timing.h"
#include "bench/window_bench.h"
#include "desktop/components/text_input.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/pool/work_pool.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;

constexpr int kSwitches = 9;
constexpr int kPairs = 7;
constexpr int kKeys = 40;
constexpr int kVisits = 4;

using tsm_bench::Sample;
using tsm_bench::timed_until;

double anon_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("RssAnon:")) return std::atof(line.c_str() + 8) / 1024;
  return 0;
}

std::string id_of(App& app, const std::string& title) {
  for (const auto& c : app.session().state().list)
    if (c.kind == tessomar_project::NodeKind::file && c.title == title) return c.id;
  std::fprintf(stderr, "no card %s\n", title.c_str());
  std::abort();
}

// Selects the card in the studio and waits for the editor's paint with it in.
Sample switch_to(tsm_bench::BenchWindow& w, const std::string& id) {
  App& app = *w.app;
  bool drawn = false;
  tsm_bench::PaintSeen painted(app.editor()->plain_editor()->viewport(), [&] {
    drawn = drawn || (app.save().state().editing_id == id && app.editor()->isVisible());
  });
  return timed_until(
      [&] {
        app.studio().select(id);
        w.window->root().render(app);
      },
      [&] { return drawn; });
}

// Lets everything the last step left (the pool, the event loop's timers) finish.
void settle() {
  tessomar_desktop::work_pool().waitForDone();
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One process: prints "long <wall ms> <cpu ms> <gap ms> short <wall ms> <cpu ms> <gap ms> keys <MiB>".
int one(const fs::path& root, const std::string& long_title, int argc, char** argv) {
  QApplication qapp(argc, argv);
  tsm_bench::BenchWindow w = tsm_bench::open_bench_window(root);
  App& app = *w.app;
  const std::string long_id = id_of(app, long_title);
  const std::string short_id = id_of(app, "卡1");
  switch_to(w, short_id);
  settle();
  std::vector<double> long_wall, long_cpu, long_gap, short_wall, short_cpu, short_gap;
  for (int i = 0; i < kSwitches; ++i) {
    for (bool to_long : {i % 2 == 0, i % 2 != 0}) {
      switch_to(w, to_long ? short_id : long_id);
      settle();
      const Sample s = switch_to(w, to_long ? long_id : short_id);
      (to_long ? long_wall : short_wall).push_back(s.wall * 1e3);
      (to_long ? long_cpu : short_cpu).push_back(s.cpu * 1e3);
      (to_long ? long_gap : short_gap).push_back(s.gap * 1e3);
      settle();
    }
  }
  // Keys typed in the first 2 s after the switch's paint, one every 50 ms, each posted as the
  // window system would and timed until the editor's next paint: what the work left after the
  // first paint makes the author wait for.
  switch_to(w, short_id);
  settle();
  std::vector<double> key_ms, settled_ms;
  double first_anon = 0;
  QWidget* target = app.editor()->plain_editor();
  // Keys posted `every` ms apart for `span` ms, each timed until the editor's next paint.
  const auto type_for = [&](qint64 span, qint64 every, std::vector<double>& into) {
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < span) {
      bool painted = false;
      tsm_bench::PaintSeen seen(app.editor()->plain_editor()->viewport(), [&] { painted = true; });
      const auto t0 = Clock::now();
      QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("字")));
      QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString::fromUtf8("字")));
      while (!painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      const qint64 next = (since.elapsed() / every + 1) * every;
      while (since.elapsed() < next) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  };
  for (int visit = 0; visit < kVisits; ++visit) {
    switch_to(w, long_id);
    target->setFocus();
    if (visit == 0) {
      type_for(2000, 50, key_ms);
      // Then, the card settled, keys at a writer's pace: each lands just after the pause that
      // starts the status line's count has run out, so a count that takes long holds it up.
      settle();
      type_for(4000, 170, settled_ms);
    }
    settle();
    if (visit == 0) first_anon = anon_mib();
    app.save().clear();
    switch_to(w, short_id);
    settle();
  }
  const double visits_growth = anon_mib() - first_anon;
  // The first keystrokes into the long card just after switching to it.
  switch_to(w, short_id);
  settle();
  const double before = anon_mib();
  switch_to(w, long_id);
  target->setFocus();
  for (int k = 0; k < kKeys; ++k) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("字"));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString::fromUtf8("字"));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
  }
  settle();
  const double grown = anon_mib() - before;
  using tsm_bench::median;
  std::printf("long %.3f %.3f %.3f short %.3f %.3f %.3f keys %.1f key %.3f worst %.3f visits %.1f settled %.3f %.3f\n",
              median(long_wall), median(long_cpu), median(long_gap), median(short_wall), median(short_cpu),
              median(short_gap), grown, median(key_ms), *std::max_element(key_ms.begin(), key_ms.end()), visits_growth,
              median(settled_ms), *std::max_element(settled_ms.begin(), settled_ms.end()));
  std::fflush(stdout);
  // The keys are dropped unsaved, so that every process of a size switches to the same card.
  app.save().clear();
  return 0;
}

struct Line {
  double long_wall = 0, long_cpu = 0, long_gap = 0, short_wall = 0, short_cpu = 0, short_gap = 0, keys = 0;
  double key = 0, worst = 0, visits = 0, settled = 0, settled_worst = 0;
};

Line run_one(const std::string& bench, const fs::path& root, const std::string& title, const fs::path& out) {
  tsm_bench::run_shell(tsm_bench::quoted(bench) + " --one " + tsm_bench::quoted(root.string()) + " " +
                       tsm_bench::quoted(title) + " > " + tsm_bench::quoted(out.string()));
  std::ifstream in(out);
  std::string text;
  std::getline(in, text);
  Line l;
  if (std::sscanf(text.c_str(), "long %lf %lf %lf short %lf %lf %lf keys %lf key %lf worst %lf visits %lf settled %lf %lf",
                  &l.long_wall, &l.long_cpu, &l.long_gap, &l.short_wall, &l.short_cpu, &l.short_gap, &l.keys, &l.key,
                  &l.worst, &l.visits, &l.settled, &l.settled_worst) != 12) {
    std::fprintf(stderr, "unreadable --one line: %s\n", text.c_str());
    std::abort();
  }
  return l;
}

// A project of 20 cards of 3 KB and one long card of `mb` MB of Chinese Markdown titled `title`.
void write_fixture(const fs::path& root, std::size_t mb, const std::string& title) {
  std::vector<fs::path> written;
  tsm_bench::write_card_project(root, 1, 20, written);
  std::ofstream(written.front().parent_path() / (title + ".md"), std::ios::binary)
      << tsm_bench::chinese_markdown(tsm_bench::kMarkdownSeed, mb << 20).text;
  if (!tessomar_project::Project::open_impl(root, false)) std::abort();
}

void print_side(const char* what, const std::vector<double>& ours, const std::vector<double>& ref) {
  const tsm_bench::Spread o = tsm_bench::spread(ours);
  if (ref.empty()) {
    std::printf("  %-28s %8.1f (%.1f–%.1f)\n", what, o.median, o.low, o.high);
    return;
  }
  const tsm_bench::Spread r = tsm_bench::spread(ref);
  std::printf("  %-28s this %8.1f (%.1f–%.1f)   other %8.1f (%.1f–%.1f)   ratio %.2f\n", what, o.median, o.low,
              o.high, r.median, r.low, r.high, r.median > 0 ? o.median / r.median : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  if (argc == 4 && std::strcmp(argv[1], "--fixture") == 0) {
    std::string title = "长卡";
    title += argv[2];
    write_fixture(argv[3], std::stoul(argv[2]), title);
    return 0;
  }
  const fs::path base = tsm_bench::offscreen_data_root("tsm-long-card-switch");
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
    const int status = one(argv[2], argv[3], 1, argv);
    fs::remove_all(base);
    return status;
  }
  std::string other;
  int pairs_asked = kPairs;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      other = fs::absolute(argv[++i]).string();
    } else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
      pairs_asked = std::max(1, std::atoi(argv[++i]));
    } else {
      sizes.push_back(std::stoul(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {1, 10};
  const std::string self = fs::canonical("/proc/self/exe").string();
  const int pairs = other.empty() ? 1 : pairs_asked;
  for (std::size_t mb : sizes) {
    std::string title = "长卡";
    title += std::to_string(mb);
    const fs::path root = base / title;
    write_fixture(root, mb, title);
    std::vector<Line> ours, ref;
    for (int i = 0; i < pairs; ++i) {
      for (bool ours_now : {i % 2 == 0, i % 2 != 0}) {
        if (!ours_now && other.empty()) continue;
        (ours_now ? ours : ref).push_back(run_one(ours_now ? self : other, root, title, base / "one.txt"));
      }
    }
    auto field = [](const std::vector<Line>& lines, double Line::*f) {
      std::vector<double> out;
      for (const Line& l : lines) out.push_back(l.*f);
      return out;
    };
    std::printf("%zu MB card, %d switches a process, %d process%s a side: median (lowest–highest), ms and MiB\n", mb,
                kSwitches, pairs, pairs == 1 ? "" : "es");
    print_side("switch to it, wall", field(ours, &Line::long_wall), field(ref, &Line::long_wall));
    print_side("switch to it, CPU", field(ours, &Line::long_cpu), field(ref, &Line::long_cpu));
    print_side("switch to it, longest gap", field(ours, &Line::long_gap), field(ref, &Line::long_gap));
    print_side("switch to 3 KB card, wall", field(ours, &Line::short_wall), field(ref, &Line::short_wall));
    print_side("40 keys: anonymous growth", field(ours, &Line::keys), field(ref, &Line::keys));
    print_side("keys in first 2 s, median", field(ours, &Line::key), field(ref, &Line::key));
    print_side("keys in first 2 s, worst", field(ours, &Line::worst), field(ref, &Line::worst));
    print_side("visits 2-4: anonymous growth", field(ours, &Line::visits), field(ref, &Line::visits));
    print_side("settled keys, median", field(ours, &Line::settled), field(ref, &Line::settled));
    print_side("settled keys, worst", field(ours, &Line::settled_worst), field(ref, &Line::settled_worst));
    std::fflush(stdout);
    fs::remove_all(root);
  }
  fs::remove_all(base);
  return 0;
}
