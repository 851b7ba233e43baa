#include "desktop/app/stream_pump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <thread>

#include "desktop/app/app.h"

namespace tessomar_desktop {

void pump_stream(App& app, tessomar_common::Receiver<jobs::StreamEvent> events, StreamApply apply) {
  QPointer<App> self(&app);
  // Touched on the UI thread only: once the job is over, events still queued are not applied.
  auto over = std::make_shared<bool>(false);
  auto shared_apply = std::make_shared<StreamApply>(std::move(apply));
  std::thread([self, over, shared_apply, events = std::move(events)]() mutable {
    for (;;) {
      std::optional<jobs::StreamEvent> event = events.recv();
      const bool closed = !event;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, over, shared_apply, event = std::move(event)]() mutable {
            if (!self || *over) return;
            *over = (*shared_apply)(*self, std::move(event));
          },
          Qt::QueuedConnection);
      if (closed) return;
    }
  }).detach();
}

}  // namespace tessomar_desktop
