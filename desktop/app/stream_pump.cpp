#include "desktop/app/stream_pump.h"

#include <QPointer>

#include <memory>

#include "desktop/app/app.h"

namespace tessomar_desktop {

void pump_stream(App& app, tessomar_common::Receiver<jobs::StreamEvent> events, StreamApply apply) {
  QPointer<App> self(&app);
  // Touched on the UI thread only: once the job is over, events still queued are not applied.
  auto over = std::make_shared<bool>(false);
  auto shared_apply = std::make_shared<StreamApply>(std::move(apply));
  auto received = std::make_shared<tessomar_common::Receiver<jobs::StreamEvent>>(std::move(events));
  start_own_thread([self, over, shared_apply, received] {
    for (;;) {
      std::optional<jobs::StreamEvent> event = received->recv();
      const bool closed = !event;
      hand_back(self, [over, shared_apply, event = std::move(event)](App& app) mutable {
        if (*over) return;
        *over = (*shared_apply)(app, std::move(event));
      });
      if (closed) return;
    }
  }, Lasts::as_long_as_its_source);
}

}  // namespace tessomar_desktop
