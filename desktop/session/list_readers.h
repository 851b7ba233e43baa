#pragma once
// Reads of the open project's card list on the shared pool. The list belongs to the UI thread,
// which changes it in place (a text written or read in, a new list); a read on the pool is safe
// only while no change can happen. The UI thread calls `hold_still` before every change of the
// list: it stops each read in flight at its next card and waits for it to let go, so the wait is
// at most one card's matching. A read that starts after a change it was not asked for is refused.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tessomar_desktop::data {

class ListReaders {
 public:
  // What a read was asked for: the list as it stood at this change count.
  std::uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

  // One read on the pool, for the list as it stood at `asked_at`. `still()` is asked before each
  // card: false once the list changed (or was about to) and the read must stop without touching it.
  class Read {
   public:
    Read(ListReaders& readers, std::uint64_t asked_at) : readers_(readers), asked_at_(asked_at) {
      const std::lock_guard<std::mutex> hold(readers_.mutex_);
      reading_ = readers_.changes() == asked_at_;
      if (reading_) ++readers_.reading_;
    }
    ~Read() {
      if (!reading_) return;
      const std::lock_guard<std::mutex> hold(readers_.mutex_);
      --readers_.reading_;
      readers_.let_go_.notify_all();
    }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    bool still() const { return reading_ && readers_.changes() == asked_at_; }

   private:
    ListReaders& readers_;
    std::uint64_t asked_at_;
    bool reading_ = false;
  };

  // On the UI thread, before the list changes: every read stops and none holds the list after this.
  void hold_still() {
    std::unique_lock<std::mutex> hold(mutex_);
    changes_.fetch_add(1, std::memory_order_acq_rel);
    let_go_.wait(hold, [this] { return reading_ == 0; });
  }

 private:
  std::atomic<std::uint64_t> changes_{0};
  std::mutex mutex_;
  std::condition_variable let_go_;
  int reading_ = 0;
};

}  // namespace tessomar_desktop::data
