#include "desktop/app/quit_gate.h"

#include <QApplication>

#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

std::chrono::milliseconds g_quit_wait{15000};

}  // namespace

std::chrono::milliseconds quit_wait_limit() { return g_quit_wait; }
void set_quit_wait_limit(std::chrono::milliseconds limit) { g_quit_wait = limit; }

bool may_really_quit() {
  App* app = globals().app_ref.data();
  if (app == nullptr) return true;
  if (app->hold_quit_once()) {
    if (app->window_handle) app->window_handle->activateWindow();
    if (auto* w = globals().main_window.data()) {
      w->show();
      w->raise();
      w->activateWindow();
    }
    return false;
  }
  // A quit that skips the save loses the typing of the last debounce period.
  if (!app->ensure_saved() && !app->quit_save_failed) {
    app->quit_save_failed = true;
    return false;
  }
  return true;
}

void quit_application() {
  if (App* app = globals().app_ref.data()) app->stop_all_collab_sessions();
  QCoreApplication::quit();
}

bool App::hold_quit_once() {
  if (!shelf || !shelf->running) return false;
  if (!quit_waiting) {
    quit_waiting = true;
    Generation gen = shelf->gen;
    std::shared_ptr<ReapLatch> latch;
    if (shelf->job) latch = shelf->job->cancel_and_reap();
    start_quit_wait(gen, std::move(latch));
  }
  flash(i18n::tr("shelf.quit_wait"));
  notify();
  return true;
}

void App::start_quit_wait(Generation gen, std::shared_ptr<ReapLatch> latch) {
  if (!latch) {
    QPointer<App> self(this);
    QMetaObject::invokeMethod(
        this, [self, gen] { if (self) self->after_quit_wait(gen); }, Qt::QueuedConnection);
    return;
  }
  // Whether the child was reaped or the wait ran out makes no difference to what follows.
  run_in_background([latch, limit = g_quit_wait] { return latch->wait_timeout(limit); },
                    [gen](App& app, bool) { app.after_quit_wait(gen); });
}

void App::after_quit_wait(Generation gen) {
  if (shelf && shelf->gen == gen) {
    shelf->running = false;
    std::optional<JobHandle> job = std::move(shelf->job);
    shelf->job.reset();
    if (job) release_shelf_job(std::move(*job), shelf->path);
  }
  if (!quit_waiting) return;  // the dialog's own end-of-job handling came first and quit
  quit_waiting = false;
  if (hold_quit_once()) return;  // a newer step runs; that call started a new wait
  ensure_saved();
  emit quit_ready();
}

void App::release_shelf_job(JobHandle job, const std::string& path) {
  std::erase_if(shelf_reaps, [](const auto& entry) { return entry.second->is_set(); });
  if (!job.reaped()->is_set()) shelf_reaps.emplace_back(path, job.reaped());
}

}  // namespace tessomar_desktop
