#pragma once
// Feeds the events of a streamed companion job (an import, an adoption, a chat answer, a device
// sign-in) to the window one at a time, in the order the job sent them.

#include <functional>
#include <optional>

#include "common/channel.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop {

class App;

// Called on the UI thread with each event, or with nothing once the channel closed without an end
// event; answers true when the job is over for the window, after which nothing more is handed on.
using StreamApply = std::function<bool(App& app, std::optional<jobs::StreamEvent> event)>;

// Receives on a thread of its own (the receive blocks without a limit) and applies each event on
// the UI thread through a weak handle to `app`: once `App` is gone the events are dropped, and the
// thread ends when the channel closes.
void pump_stream(App& app, tessomar_common::Receiver<jobs::StreamEvent> events, StreamApply apply);

}  // namespace tessomar_desktop
