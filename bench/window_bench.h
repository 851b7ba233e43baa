#pragma once
// What the window benchmarks share: a step timed by wall and CPU clock, and a main window
// offscreen with a project opened in its studio.

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/look/font_register.h"
#include "desktop/look/theme.h"
#include "desktop/main/main_window.h"
#include "desktop/session/session.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "workspace/store.h"

namespace tsm_bench {

template <class Step>
Timing timed(Step step) {
  const double c0 = self_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  step();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), self_cpu() - c0};
}

struct BenchWindow {
  std::unique_ptr<tessomar_desktop::MainWindow> window;
  tessomar_desktop::App* app = nullptr;
  std::string folder_id;  // the project's first folder
};

// A 1240 × 820 window with the theme and fonts of the application's start, signed in, with `root` open in the studio and every card's text read, drawn
// once; aborts when the open does not finish in two minutes.
inline BenchWindow open_bench_window(const std::filesystem::path& root) {
  BenchWindow w;
  // As the application's start does: the fonts the window names mapped, the theme's palette and
  // style sheet in, so the window draws what an author's does.
  tessomar_desktop::install_font_substitutions();
  tessomar_desktop::theme::inject(tessomar_desktop::theme::load([](std::string_view key) { return tessomar_workspace::pref_get(key); }),
                                  *static_cast<QApplication*>(QCoreApplication::instance()));
  w.window = std::make_unique<tessomar_desktop::MainWindow>(
      "bench", [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  w.window->resize(1240, 820);
  w.window->show();
  w.app = &w.window->app();
  tsm_desktop_test::state_of(w.app->account()).signed_in = true;
  w.app->session().open_project_async(root.string(), tessomar_desktop::AfterOpen::studio());
  if (!QTest::qWaitFor([&] { return w.app->session().project() && !w.app->session().state().opening_path; },
                       120000)) {
    std::abort();
  }
  for (const auto& c : w.app->session().state().list) {
    if (c.kind == tessomar_project::NodeKind::folder) {
      w.folder_id = c.id;
      break;
    }
  }
  w.window->root().render(*w.app);
  QApplication::processEvents();
  return w;
}

}  // namespace tsm_bench
