#pragma once
// Background work that may block for long (a generation, a move of the projects, a companion given
// time to stop, a folder that may never answer) runs on a thread of its own, so it holds no thread
// of the window's pool (desktop/pool/work_pool.h). The threads are counted, so the tests can wait
// for all of them and an ending application can drain them. Plain C++ without Qt: the chat's
// companion calls below the window start one too.

#include <chrono>
#include <cstdint>
#include <functional>

namespace tessomar_desktop {

// How long a thread of its own is at work.
enum class Lasts : std::uint8_t {
  // Until its work is done: the tests and an ending application wait for it.
  until_done,
  // As long as what it listens to (a stream's pump, which ends with its stream): the stream's
  // owner ends it, and nobody waits for it here (a test may hold a stream open while it waits for
  // the rest).
  as_long_as_its_source,
};

// Runs `work` on a thread of its own.
void start_own_thread(std::function<void()> work, Lasts lasts = Lasts::until_done);

// How long an ending application waits for threads of their own that are still at work.
inline constexpr std::chrono::milliseconds kDrainLimit{2000};

// Waits until every thread `start_own_thread` started to last until its work is done has ended, or
// `limit` has passed; true when none is left.
bool wait_for_own_threads(std::chrono::milliseconds limit);
// True while such a thread is still at work.
bool own_threads_running();

}  // namespace tessomar_desktop
