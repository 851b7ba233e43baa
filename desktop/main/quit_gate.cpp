#include "desktop/main/quit_gate.h"

#include <QApplication>

#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/shell/shell.h"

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
    app->shell().bring_window_forward();
    return false;
  }
  return app->saved_for_quit();
}

void quit_application() {
  if (App* app = globals().app_ref.data()) app->rooms().stop_all_sessions();
  QCoreApplication::quit();
}

bool App::hold_quit_once() {
  if (!cloud().backup_step_running()) return false;
  if (!quit.waiting) {
    quit.waiting = true;
    cloud::Cloud::StepWait wait = cloud().cancel_backup_step();
    start_quit_wait(wait.gen, std::move(wait.latch));
  }
  flash(i18n::tr("shelf.quit_wait"));
  notify();
  return true;
}

bool App::saved_for_quit() {
  // A quit that skips the save loses the typing of the last debounce period.
  if (!save_editor || save_editor() || quit.save_failed) return true;
  quit.save_failed = true;
  return false;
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
  cloud().end_backup_step(gen);
  if (!quit.waiting) return;  // the dialog's own end-of-job handling came first and quit
  quit.waiting = false;
  if (hold_quit_once()) return;  // a newer step runs; that call started a new wait
  if (save_editor) save_editor();
  emit quit_ready();
}

}  // namespace tessomar_desktop
