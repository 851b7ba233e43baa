#include "common/parallel.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <thread>
#include <vector>

namespace tessomar_common {

std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void parallel_for(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
                  std::size_t batch) {
  // Batches amortise the shared counter without leaving one thread with a long tail.
  batch = std::max<std::size_t>(batch, 1);
  threads = std::min(threads, (count + batch - 1) / batch);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t begin; (begin = next.fetch_add(batch, std::memory_order_relaxed)) < count;)
      for (std::size_t i = begin, end = std::min(count, begin + batch); i < end; ++i) work(i);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(drain);
  drain();
  for (std::thread& t : helpers) t.join();
}

void run_yielding(const std::function<void()>& work) {
  constexpr int kNiceStep = 10;
  constexpr int kCpuShare = 4;
  std::thread lane([&] {
    const auto self = static_cast<id_t>(::gettid());
    // -1 is a valid nice value, so only errno tells a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, std::min(nice + kNiceStep, 19));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      int keep = std::max(1, CPU_COUNT(&set) / kCpuShare);
      for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        if (keep > 0) {
          --keep;
        } else {
          CPU_CLR(cpu, &set);
        }
      }
      (void)::sched_setaffinity(0, sizeof set, &set);
    }
    work();
  });
  lane.join();
}

void TaskQueue::add(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // More tasks wait than threads are free to take them, and one more thread is allowed.
    if (threads_ > 0 && tasks_.size() > idle_ && helpers_.size() + 1 < threads_) {
      ++idle_;
      helpers_.emplace_back([this] { drain(); });
    }
  }
  changed_.notify_one();
}

void TaskQueue::drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || running_ == 0; });
    if (tasks_.empty()) break;  // nothing queued and nothing running that could add more
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    ++running_;
    --idle_;
    lock.unlock();
    task();
    lock.lock();
    --running_;
    ++idle_;
    if (running_ == 0 && tasks_.empty()) changed_.notify_all();
  }
  --idle_;
  changed_.notify_all();
}

void TaskQueue::run(std::size_t threads) {
  {
    std::lock_guard lock(mutex_);
    threads_ = std::max<std::size_t>(threads, 1);
    ++idle_;
  }
  drain();
  // Nothing runs by now, so nothing starts another helper.
  for (std::thread& t : helpers_) t.join();
}

}  // namespace tessomar_common
