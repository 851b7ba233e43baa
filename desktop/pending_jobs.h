#pragma once
// The least of the companion runner's job handle that the window core needs until the runner is
// merged: a streamed job that can be cancelled, and the latch set once its child has been reaped.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tessomar_desktop {

class ReapLatch {
 public:
  void set();
  bool is_set() const;
  // Waits until the latch is set or `limit` has passed; true when it was set.
  bool wait_timeout(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

class JobHandle {
 public:
  JobHandle(std::function<void()> kill, std::shared_ptr<ReapLatch> latch)
      : kill_(std::move(kill)), latch_(std::move(latch)) {}
  // Kills the child now; the job's reader reaps it and then sets the latch.
  void cancel_并等收尸() {
    if (kill_) kill_();
  }
  const std::shared_ptr<ReapLatch>& reap_latch() const { return latch_; }

 private:
  std::function<void()> kill_;
  std::shared_ptr<ReapLatch> latch_;
};

}  // namespace tessomar_desktop
