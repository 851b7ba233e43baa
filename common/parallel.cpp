#include "common/parallel.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace tessomar_common {

namespace {

// Set on run_yielding's lane and on every thread of its own a Helpers starts from there: their
// helpers must take the lane's priority and CPUs, which the kept threads do not have.
thread_local bool own_helpers = false;

}  // namespace

struct Helpers::Crew {
  std::function<void()> job;
  std::size_t queued = 0;   // runs waiting for a kept thread (guarded by the pool's mutex)
  std::size_t running = 0;  // runs on kept threads (likewise)
  bool pooled = false;      // runs were handed to the kept threads
  std::vector<std::thread> own;
};

namespace {

// The threads the process keeps for helpers. Starting a thread cost a new open more than a tenth
// of a millisecond apiece, and an open started some twenty in turn; kept, each is started once. A
// run finding no thread waiting starts one, as a helper used to start its own: work beside other
// work (the walk and tree.yaml's reading) gets its helpers at once instead of waiting for the
// other's. A thread waits for runs and takes the oldest; a helper's runs that no thread took are
// taken back by its finish. Never destroyed: threads still waiting at the process's exit end with
// it.
class KeptThreads {
 public:
  // The process's own: a child made by fork has none of its parent's threads and starts its own.
  static KeptThreads& get() {
    static std::atomic<KeptThreads*> kept{nullptr};
    KeptThreads* k = kept.load(std::memory_order_acquire);
    if (k != nullptr && k->pid_ == ::getpid()) return *k;
    static std::mutex making;
    std::lock_guard lock(making);
    k = kept.load(std::memory_order_acquire);
    if (k == nullptr || k->pid_ != ::getpid()) {
      k = new KeptThreads();  // never freed, see above
      kept.store(k, std::memory_order_release);
    }
    return *k;
  }

  void add(Helpers::Crew* crew) {
    {
      std::lock_guard lock(mutex_);
      runs_.push_back(crew);
      ++crew->queued;
      if (runs_.size() > idle_) {
        ++idle_;
        std::thread([this] { serve(); }).detach();
      }
    }
    waiting_.notify_one();
  }

  void finish(Helpers::Crew* crew) {
    std::unique_lock lock(mutex_);
    if (crew->queued > 0) {
      std::erase(runs_, crew);
      crew->queued = 0;
    }
    done_.wait(lock, [&] { return crew->running == 0; });
  }

 private:
  KeptThreads() : pid_(::getpid()) {}

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      waiting_.wait(lock, [this] { return !runs_.empty(); });
      Helpers::Crew* crew = runs_.front();
      runs_.pop_front();
      --idle_;
      --crew->queued;
      ++crew->running;
      lock.unlock();
      crew->job();
      lock.lock();
      ++idle_;
      if (--crew->running == 0) done_.notify_all();
    }
  }

  const pid_t pid_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::condition_variable done_;
  std::deque<Helpers::Crew*> runs_;
  std::size_t idle_ = 0;  // threads waiting for a run, or started for one
};

}  // namespace

Helpers::Helpers(std::function<void()> job) : crew_(std::make_unique<Crew>()) { crew_->job = std::move(job); }

Helpers::~Helpers() { finish(); }

void Helpers::add() {
  if (!own_helpers) {
    crew_->pooled = true;
    KeptThreads::get().add(crew_.get());
    return;
  }
  crew_->own.emplace_back([job = &crew_->job] {
    own_helpers = true;
    (*job)();
  });
}

void Helpers::finish() {
  if (std::exchange(crew_->pooled, false)) KeptThreads::get().finish(crew_.get());
  for (std::thread& t : crew_->own) t.join();
  crew_->own.clear();
}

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
  BackgroundFor(count, threads - 1, work, batch).join();
}

BackgroundFor::BackgroundFor(std::size_t count, std::size_t helpers, std::function<void(std::size_t)> work,
                             std::size_t batch)
    : count_(count), batch_(std::max<std::size_t>(batch, 1)), work_(std::move(work)), helpers_([this] { drain(); }) {
  helpers = std::min(helpers, (count_ + batch_ - 1) / batch_);
  for (std::size_t t = 0; t < helpers; ++t) helpers_.add();
}

BackgroundFor::~BackgroundFor() { join(); }

void BackgroundFor::drain() {
  for (std::size_t begin; (begin = next_.fetch_add(batch_, std::memory_order_relaxed)) < count_;)
    for (std::size_t i = begin, end = std::min(count_, begin + batch_); i < end; ++i) work_(i);
}

void BackgroundFor::join() {
  drain();
  helpers_.finish();
}

Status make_in_order(std::size_t count, std::size_t threads, const std::function<void(std::size_t, std::string&)>& make,
                     const std::function<Status(std::string_view)>& take) {
  threads = std::min(threads, count);
  if (threads <= 1) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text.clear();
      make(i, text);
      if (Status st = take(text); !st) return st;
    }
    return {};
  }
  // A piece is handed out together with a free string, so the lowest piece not yet taken always
  // has one and is being made or waits to be taken: the pieces in use fit in `held` slots, and
  // whichever thread finishes the next piece to take while no thread is taking takes it and every
  // piece ready after it.
  const std::size_t held = 2 * threads;
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<std::string> spare(held);
  std::vector<std::string> slots(held);
  std::vector<char> ready(held, 0);
  std::size_t handed = 0, next_to_take = 0;
  bool taking = false;
  Status outcome;  // the first failure of take
  auto work = [&](std::size_t) {
    std::unique_lock lock(mutex);
    for (;;) {
      freed.wait(lock, [&] { return !spare.empty() || handed == count || !outcome; });
      if (handed == count || !outcome) return;
      const std::size_t i = handed++;
      if (handed == count) freed.notify_all();  // the threads waiting for a string have nothing left to make
      std::string text = std::move(spare.back());
      spare.pop_back();
      lock.unlock();
      text.clear();
      make(i, text);
      lock.lock();
      slots[i % held] = std::move(text);
      ready[i % held] = 1;
      if (taking) continue;
      taking = true;
      while (outcome && ready[next_to_take % held]) {
        const std::size_t slot = next_to_take % held;
        std::string piece = std::move(slots[slot]);
        ready[slot] = 0;
        lock.unlock();
        Status st = take(piece);
        lock.lock();
        spare.push_back(std::move(piece));
        ++next_to_take;
        if (st) {
          freed.notify_one();
        } else {
          outcome = std::move(st);
          freed.notify_all();
        }
      }
      taking = false;
    }
  };
  parallel_for(threads, threads, work, 1);
  return outcome;
}

void run_yielding(const std::function<void()>& work) {
  constexpr int kNiceStep = 10;
  constexpr int kCpuShare = 4;
  std::thread lane([&] {
    own_helpers = true;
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
    if (threads_ > 0 && tasks_.size() > idle_ && asked_ + 1 < threads_) {
      ++idle_;
      ++asked_;
      helpers_.add();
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
  // Nothing runs by now, so nothing asks for another helper.
  helpers_.finish();
}

}  // namespace tessomar_common
