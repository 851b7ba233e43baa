// The statistics panel's refresh of a 100 KB card, and of one ten times larger. Three figures, all
// absolute times (the panel has no reference to compare with):
// - the first build in a process of the segmenter, the lexicon and the marker dictionary, which
//   the first refresh pays on the pool;
// - the refresh off the UI thread once they are built: the statistics, and the metadiscourse
//   report that the refresh adds while its tab shows; median and spread of alternated runs, wall
//   and CPU of this thread;
// - the UI thread's share: posting the refresh (taking the text's snapshot and handing it to the
//   pool), applying its answer, and the window's render pass that draws the tab shown, for each
//   of the five tabs, against a render pass that finds the panel unchanged.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "annotate/dictionary.h"
#include "annotate/report.h"
#include "bench/support.h"
#include "bench/window_bench.h"
#include "desktop/analysis/analysis.h"
#include "desktop/frame/frame.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/pool/work_pool.h"
#include "desktop/demos/demos.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "project/project.h"
#include "stats/stats.h"

namespace {

namespace fs = std::filesystem;
using tsm_bench::timed;
using tsm_bench::Timing;

constexpr int kRounds = 9;

// The guide's chapters, which hold markers as real prose does, repeated to at least `bytes`.
std::string guide_text(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) {
    for (const auto& chapter : tessomar_desktop::demos::guide_chapters()) {
      for (std::string_view card : chapter.cards) {
        out.append(card);
        out += "\n\n";
      }
    }
  }
  return out;
}

void print_ms(const char* what, const std::vector<double>& seconds) {
  std::vector<double> ms;
  for (double s : seconds) ms.push_back(s * 1e3);
  const tsm_bench::Spread s = tsm_bench::spread(ms);
  std::printf("  %-44s median %9.3f ms (%.3f–%.3f)\n", what, s.median, s.low, s.high);
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const Timing first = timed([] {
    tessomar_stats::warm();
    (void)tessomar_annotate::Dict::shared();
  });
  std::printf("first build (segmenter, lexicon, marker dictionary): wall %.1f ms, CPU %.1f ms\n", first.wall * 1e3,
              first.cpu * 1e3);

  const std::string small = guide_text(100 * 1024);
  const std::string large = guide_text(1000 * 1024);
  std::printf("off the UI thread, warm; %d alternated runs of each size\n", kRounds);
  tsm_bench::Series stats_small, report_small, stats_large, report_large;
  for (int i = 0; i < kRounds; ++i) {
    stats_small.add(timed([&] { (void)tessomar_stats::compute(small); }));
    report_small.add(timed([&] { (void)tessomar_annotate::metadiscourse(small); }));
    stats_large.add(timed([&] { (void)tessomar_stats::compute(large); }));
    report_large.add(timed([&] { (void)tessomar_annotate::metadiscourse(large); }));
  }
  std::printf("%zu KB:\n", small.size() / 1024);
  tsm_bench::print("statistics", stats_small);
  tsm_bench::print("metadiscourse report", report_small);
  std::printf("%zu KB:\n", large.size() / 1024);
  tsm_bench::print("statistics", stats_large);
  tsm_bench::print("metadiscourse report", report_large);

  const fs::path base = tsm_bench::offscreen_data_root("tsm-analysis-bench");
  const fs::path root = base / "project";
  if (!tessomar_project::Project::write_scaffold(root, "书")) return 1;
  {
    FILE* f = std::fopen((root / "长卡.md").c_str(), "wb");
    std::fwrite(small.data(), 1, small.size(), f);
    std::fclose(f);
  }
  QApplication qapp(argc, argv);
  tsm_bench::BenchWindow w = tsm_bench::open_bench_window(root);
  tessomar_desktop::App& app = *w.app;
  if (!app.studio().select(app.session().state().list.front().id)) return 1;
  app.frame().set_mode(tessomar_desktop::StudioMode::body);
  app.analysis().toggle();
  tessomar_desktop::work_pool().waitForDone();
  QApplication::processEvents();
  w.window->root().render(app);

  std::printf("UI thread, %zu KB card in the editor, %d rounds\n", small.size() / 1024, kRounds);
  std::vector<double> post, apply, unchanged;
  std::vector<std::vector<double>> render(tessomar_desktop::kAnalysisTabs);
  for (int i = 0; i < kRounds; ++i) {
    for (int tab = 0; tab < tessomar_desktop::kAnalysisTabs; ++tab) {
      app.analysis().choose_tab(static_cast<tessomar_desktop::AnalysisTab>(tab));
      post.push_back(timed([&] { app.analysis().refresh(); }).wall);
      tessomar_desktop::work_pool().waitForDone();
      apply.push_back(timed([&] { QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall); }).wall);
      if (app.analysis().state().computing) std::abort();
      render[tab].push_back(timed([&] { w.window->root().render(app); }).wall);
      QApplication::processEvents();
      unchanged.push_back(timed([&] { w.window->root().render(app); }).wall);
    }
  }
  print_ms("posting the refresh", post);
  print_ms("applying its answer", apply);
  const char* names[] = {"render pass, overall tab", "render pass, words tab", "render pass, syntax tab",
                         "render pass, passage tab", "render pass, metadiscourse tab"};
  for (int tab = 0; tab < tessomar_desktop::kAnalysisTabs; ++tab) print_ms(names[tab], render[tab]);
  print_ms("render pass, the panel unchanged", unchanged);
  w.window.reset();
  fs::remove_all(base);
  return 0;
}
