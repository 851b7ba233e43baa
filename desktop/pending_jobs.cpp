/*
 * A one-way latch: the flag is written and read only under the mutex, and waiters are woken after
 * its release.
 */
#include "desktop/pending_jobs.h"

namespace tessomar_desktop {

void ReapLatch::set() {
  {
    std::lock_guard lock(mu_);
    set_ = true;
  }
  cv_.notify_all();
}

bool ReapLatch::is_set() const {
  std::lock_guard lock(mu_);
  return set_;
}

bool ReapLatch::wait_timeout(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [this] { return set_; });
}

}  // namespace tessomar_desktop
