#pragma once
// The typesetting side's long companion calls (a generation, a font download) run on a thread of
// their own, not on the shared pool, which they would hold for minutes.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <thread>
#include <utility>

#include "desktop/app/app.h"

namespace tessomar_desktop::settings {

// Runs `work` on a new thread and hands its result to `done` on the UI thread, unless `App` is gone
// by then.
template <class Work, class Done>
void run_on_own_thread(App& app, Work work, Done done) {
  QPointer<App> self(&app);
  std::thread([self, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, done = std::move(done), result = std::move(result)]() mutable {
          if (self) done(*self, std::move(result));
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace tessomar_desktop::settings
