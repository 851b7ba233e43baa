#include "desktop/pool/own_threads.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tessomar_desktop {

namespace {

struct OwnThreads {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};

// Never freed: a thread still at work when the application ends touches it as it leaves.
OwnThreads& own_threads() {
  static OwnThreads* const threads = new OwnThreads;
  return *threads;
}

}  // namespace

void start_own_thread(std::function<void()> work, Lasts lasts) {
  OwnThreads& threads = own_threads();
  const bool counted = lasts == Lasts::until_done;
  if (counted) {
    const std::lock_guard lock(threads.mutex);
    ++threads.running;
  }
  const auto leave = [&threads, counted] {
    if (!counted) return;
    {
      const std::lock_guard lock(threads.mutex);
      --threads.running;
    }
    threads.ended.notify_all();
  };
  try {
    // Detached, and counted instead of joined: work that never returns (a folder on a drive that
    // went away) must not hold the application's end past the drain.
    std::thread([work = std::move(work), leave] {
      work();
      leave();
    }).detach();
  } catch (const std::system_error&) {
    leave();
    throw;
  }
}

bool wait_for_own_threads(std::chrono::milliseconds limit) {
  OwnThreads& threads = own_threads();
  std::unique_lock lock(threads.mutex);
  return threads.ended.wait_for(lock, limit, [&threads] { return threads.running == 0; });
}

bool own_threads_running() {
  OwnThreads& threads = own_threads();
  const std::lock_guard lock(threads.mutex);
  return threads.running != 0;
}


}  // namespace tessomar_desktop
