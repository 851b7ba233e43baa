#include "desktop/main/quit_gate.h"

#include <QApplication>

#include "desktop/app/app.h"
#include "desktop/app/globals.h"
#include "desktop/cards/cards.h"
#include "desktop/cloud/cloud.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/shell/shell.h"
#include "desktop/tray/tray.h"

namespace tessomar_desktop {

namespace {

std::chrono::milliseconds g_quit_wait{15000};

void after_quit_wait(App& app, Generation gen) {
  app.cloud().end_backup_step(gen);
  if (!app.quit().waiting) return;  // the dialog's own end-of-job handling came first and quit
  app.set_quit_waiting(false);
  if (hold_quit_once(app)) return;  // a newer step runs; that call started a new wait
  app.save_editor();
  emit app.quit_ready();
}

void start_quit_wait(App& app, Generation gen, std::shared_ptr<ReapLatch> latch) {
  if (!latch) {
    QPointer<App> self(&app);
    QMetaObject::invokeMethod(
        &app, [self, gen] { if (self) after_quit_wait(*self, gen); }, Qt::QueuedConnection);
    return;
  }
  // Whether the child was reaped or the wait ran out makes no difference to what follows.
  app.run_in_background([latch, limit = g_quit_wait] { return latch->wait_timeout(limit); },
                        [gen](App& ready, bool) { after_quit_wait(ready, gen); });
}

}  // namespace

std::chrono::milliseconds quit_wait_limit() { return g_quit_wait; }
void set_quit_wait_limit(std::chrono::milliseconds limit) { g_quit_wait = limit; }

bool may_really_quit() {
  App* app = globals().app_ref.data();
  if (app == nullptr) return true;
  if (hold_quit_once(*app)) {
    app->shell().bring_window_forward();
    return false;
  }
  // A quick note open in its window is filed before the quit; the quit goes on once it is.
  if (app->tray().hold_quit_for_note()) return false;
  return saved_for_quit(*app);
}

void quit_application() {
  if (App* app = globals().app_ref.data()) {
    app->rooms().stop_all_sessions();
    app->tray().keep_unfiled_for_end(true);
  }
  QCoreApplication::quit();
}

bool hold_quit_once(App& app) {
  if (!app.cloud().backup_step_running()) return false;
  if (!app.quit().waiting) {
    app.set_quit_waiting(true);
    cloud::Cloud::StepWait wait = app.cloud().cancel_backup_step();
    start_quit_wait(app, wait.gen, std::move(wait.latch));
  }
  app.flash(i18n::tr("shelf.quit_wait"));
  app.notify();
  return true;
}

bool saved_for_quit(App& app) {
  app.cards().remember_editor_caret();
  // A quit that skips the save loses the typing of the last debounce period.
  if (app.save_editor() || app.quit().save_failed) return true;
  // A project folder that is gone takes no save; the recovery journal holding the text is what
  // keeps it, and the project offers it back when it is opened with its folder back.
  if (app.save().state().folder_gone && app.save().journal_holds_editor_text()) return true;
  app.set_quit_save_failed(true);
  return false;
}

}  // namespace tessomar_desktop
