// The library refresh over 500 projects of 100 cards each (about 3 KB of Chinese text per card),
// one of them open: the time from `App::refresh_home` until its rows are installed, against the
// stand-in companion's `projects ls` followed by `projects stats` of the open project, run as one
// shell over the same data root. Alternated pairs, warm cache; wall and CPU time (the window's
// process with its companion children, and the shell with its children) with medians, spreads and
// their ratios. Then the time of one render pass of the home page and of the projects page.

#include <QApplication>

#include <cstdlib>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/library/library.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;

constexpr int kPairs = 9;
constexpr int kProjects = 500;

// CPU time of this process and its reaped children so far.
double cpu_so_far() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage r{};
    ::getrusage(who, &r);
    total += static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
             static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

tsm_bench::Timing window_refresh(App& app) {
  const double c0 = cpu_so_far();
  const auto t0 = Clock::now();
  app.library().refresh();
  while (app.library().state().rows_loading) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (app.library().state().rows.size() != kProjects || app.library().state().rows_failed) std::abort();
  return {wall, cpu_so_far() - c0};
}

double render_ms(tessomar_desktop::MainWindow& window, App& app) {
  const auto t0 = Clock::now();
  window.root().render(app);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const fs::path base = tsm_bench::offscreen_data_root("tsm-library-bench");
  std::vector<fs::path> roots;
  {
    auto store = tessomar_workspace::open_active_at(base / "data");
    if (!store) return 1;
    for (int i = 0; i < kProjects; ++i) {
      const std::string n = std::to_string(i);
      const fs::path root = base / "projects" / std::string("p").append(n);
      std::vector<fs::path> cards;
      tsm_bench::write_card_project(root, 10, 10, cards);
      auto project = tessomar_project::Project::open_impl(root, false);
      if (!project || !store->register_project(root.string(), std::string("书 ").append(n), project->id())) {
        return 1;
      }
      roots.push_back(root);
    }
  }

  QApplication qapp(argc, argv);
  tessomar_desktop::MainWindow window("bench", [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  window.resize(1240, 900);
  window.show();
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.session().open_project_async(roots.front().string(), tessomar_desktop::AfterOpen::stay());
  while (!app.session().project() || app.library().state().rows_loading) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  const std::string companion = tsm_bench::quoted(TSM_STANDIN_PATH);
  std::string reference = companion;
  reference.append(" --json projects ls >/dev/null && ").append(companion).append(" --json --project ");
  reference.append(tsm_bench::quoted(roots.front().string())).append(" projects stats >/dev/null");
  tsm_bench::run_shell(reference);
  window_refresh(app);

  tsm_bench::Series ours, theirs;
  std::vector<double> home_ms, projects_ms;
  for (int i = 0; i < kPairs; ++i) {
    if (i % 2 == 0) ours.add(window_refresh(app));
    theirs.add(tsm_bench::run_shell(reference));
    if (i % 2 != 0) ours.add(window_refresh(app));
    app.shell().show(tessomar_desktop::Screen::home);
    home_ms.push_back(render_ms(window, app));
    app.shell().show(tessomar_desktop::Screen::projects);
    projects_ms.push_back(render_ms(window, app));
    QCoreApplication::processEvents();
  }

  std::printf("library refresh, %d projects of 100 cards, %d alternated pairs (ms, median (low–high))\n", kProjects,
              kPairs);
  tsm_bench::print("  refresh_home to rows installed", ours);
  tsm_bench::print("  stand-in projects ls + stats  ", theirs);
  std::printf("  ratio: wall %.2f  cpu %.2f (limit 1.5)\n", tsm_bench::median(ours.wall) / tsm_bench::median(theirs.wall),
              tsm_bench::median(ours.cpu) / tsm_bench::median(theirs.cpu));
  const tsm_bench::Spread h = tsm_bench::spread(home_ms), p = tsm_bench::spread(projects_ms);
  std::printf("  render pass: home %.2f ms (%.2f–%.2f), projects %.2f ms (%.2f–%.2f) (limit 16)\n", h.median, h.low,
              h.high, p.median, p.low, p.high);
  fs::remove_all(base);
  return 0;
}
