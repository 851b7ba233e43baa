#pragma once
// Where the window's short background tasks run (reading and listing a project, freeing a replaced
// one, saves, highlighting): one pool. Not Qt's global pool: the raster engine splits
// a tall translucent fill (a scroll bar's handle, a side panel's border) across that one and waits
// for the pieces inside the paint, so a long task of ours there held the window's paint until a
// thread came free. Work that may block for long has threads of its own (desktop/pool/own_threads.h).
//
// Work with an answer for the UI thread goes through one runner: `App::run_in_background` for the
// window's features, `run_on_pool` below for a widget of the kit, which has no `App` and may go
// before it. Both hand the answer back the one way, `hand_back`.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

#include "desktop/pool/own_threads.h"

namespace tessomar_desktop {

// Made on first use; the application waits for its tasks as it ends, as Qt waits for its own pool's,
// and gives the threads of their own `kDrainLimit` to end.
QThreadPool& work_pool();

// Runs `task(*owner)` on the UI thread, unless `owner` is gone by then. Any thread may call it; the
// handle was taken on the UI thread. What `task` holds is let go on the UI thread.
template <class Owner, class Task>
void hand_back(const QPointer<Owner>& owner, Task task) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [owner, task = std::move(task)]() mutable {
        if (owner) task(*owner);
      },
      Qt::QueuedConnection);
}

// The task that runs `work` on whichever thread runs it and hands its result to `done(*owner,
// result)` on the UI thread, unless `owner` is gone by then. Made on the UI thread.
template <class Owner, class Work, class Done>
auto answering(Owner* owner, Work work, Done done) {
  return [owner = QPointer<Owner>(owner), work = std::move(work), done = std::move(done)]() mutable {
    hand_back(owner, [done = std::move(done), result = work()](Owner& ready) mutable { done(ready, std::move(result)); });
  };
}

// Runs `work` on the window's pool and `done(*owner, result)` on the UI thread, unless `owner` is
// gone by then. `work` gets no access to `owner`.
template <class Owner, class Work, class Done>
void run_on_pool(Owner* owner, Work work, Done done) {
  work_pool().start(answering(owner, std::move(work), std::move(done)));
}

}  // namespace tessomar_desktop
