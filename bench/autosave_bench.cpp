// One autosave of a 200 KB card, from the debounce firing until the written text is taken in on the
// UI thread, against `cp` plus `sync` of the same file (whole processes through /bin/sh), and
// against the same copy and flush done in this process (read, write, fsync, as cp and sync do,
// without their process start). Alternated, warm cache; wall and CPU per run (the autosave's CPU
// counts every thread of this process, the shell's every process it ran). The UI thread's own
// share of each autosave is timed apart: starting the write and taking in its result.

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "platform/fd.h"
#include "project/project.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessomar_desktop::App;

constexpr int kPairs = 9;
constexpr std::size_t kCardBytes = 200 * 1024;

using tsm_bench::self_cpu;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One autosave; `ui` gets the UI thread's time in it.
tsm_bench::Timing autosave_once(App& app, const std::string& text, double& ui) {
  app.editor()->set_text(text);
  app.save().on_editor_changed();
  const double c0 = self_cpu();
  const auto t0 = Clock::now();
  app.save().autosave_notify();
  ui = since(t0);
  const auto job = app.save().state().in_flight;
  if (!job) std::abort();
  {
    std::unique_lock lock(job->mutex);
    job->done.wait(lock, [&job] { return job->outcome.has_value(); });
  }
  // The UI thread's second share: taking the finished write in.
  const auto t1 = Clock::now();
  app.save().settle_background_save();
  ui += since(t1);
  const tsm_bench::Timing t{since(t0), self_cpu() - c0};
  if (app.save().state().dirty) std::abort();
  QCoreApplication::processEvents();
  return t;
}

// cp's and sync's work without their processes: read the card, write the copy, flush it.
tsm_bench::Timing copy_in_process(const fs::path& from, const fs::path& to) {
  const double c0 = self_cpu();
  const auto t0 = Clock::now();
  platform::Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  platform::Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!in.valid() || !out.valid()) std::abort();
  static char buf[128 * 1024];
  for (ssize_t n; (n = ::read(in.get(), buf, sizeof buf)) > 0;) {
    if (::write(out.get(), buf, static_cast<std::size_t>(n)) != n) std::abort();
  }
  if (::fsync(out.get()) != 0) std::abort();
  in.reset();
  out.reset();
  return {since(t0), self_cpu() - c0};
}

}  // namespace

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  tessomar_desktop::hand_window_looks();
  const fs::path base = tsm_bench::offscreen_data_root("tsm-autosave-bench");
  const fs::path root = base / "project";
  if (!tessomar_project::Project::write_scaffold(root, "书")) return 1;
  std::mt19937 rng(7);
  const std::string first = tsm_bench::prose(rng, kCardBytes);
  {
    FILE* f = std::fopen((root / "长卡.md").c_str(), "wb");
    std::fwrite(first.data(), 1, first.size(), f);
    std::fclose(f);
  }

  QApplication qapp(argc, argv);
  tessomar_desktop::MainWindow window("bench", [](std::string_view key) { return tessomar_workspace::pref_get(key); });
  App& app = window.app();
  tsm_desktop_test::state_of(app.account()).signed_in = true;
  app.session().open_project_async(root.string(), tessomar_desktop::AfterOpen::stay());
  while (!app.session().project() || app.session().state().opening_path) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const std::string id = app.session().project()->list_cards().front().id;
  if (!app.studio().select(id)) return 1;

  const fs::path card = root / "长卡.md";
  const fs::path copy = base / "copy.md";
  const std::string cp_sync = "cp " + tsm_bench::quoted(card.string()) + " " + tsm_bench::quoted(copy.string()) +
                              " && sync " + tsm_bench::quoted(copy.string());
  tsm_bench::Series saves, shell, inproc;
  std::vector<double> ui_ms;
  for (int i = 0; i < kPairs * 2; ++i) {
    // Each autosave writes a text of the same size that differs from the last one.
    std::string text = first;
    text[0] = static_cast<char>('a' + i % 26);
    double ui = 0;
    if (i % 2 == 0) saves.add(autosave_once(app, text, ui));
    shell.add(tsm_bench::run_shell(cp_sync));
    inproc.add(copy_in_process(card, copy));
    if (i % 2 == 1) saves.add(autosave_once(app, text, ui));
    ui_ms.push_back(ui * 1e3);
  }
  std::printf("one autosave of a %zu KB card, %d alternated runs each\n", kCardBytes / 1024, kPairs * 2);
  tsm_bench::print("autosave (write in the background)", saves);
  tsm_bench::print("cp + sync (processes)", shell);
  tsm_bench::print("copy + fsync in process", inproc);
  const auto u = tsm_bench::spread(ui_ms);
  std::printf("  UI thread per autosave: median %.3f ms (%.3f–%.3f)\n", u.median, u.low, u.high);
  std::printf("  ratio autosave / cp+sync: wall %.2f  cpu %.2f\n", tsm_bench::median(saves.wall) / tsm_bench::median(shell.wall),
              tsm_bench::median(saves.cpu) / tsm_bench::median(shell.cpu));
  std::printf("  ratio autosave / in-process copy: wall %.2f  cpu %.2f\n",
              tsm_bench::median(saves.wall) / tsm_bench::median(inproc.wall),
              tsm_bench::median(saves.cpu) / tsm_bench::median(inproc.cpu));
  fs::remove_all(base);
  return 0;
}
