#pragma once
// Running independent pieces of work on a few threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"

namespace tessomar_common {

// The CPUs this process may run on (its affinity mask), at least 1.
std::size_t usable_cores();

// Calls `work(i)` once for every i in [0, count) on up to `threads` threads, the calling thread
// being one of them, and returns when all calls have returned. Indexes are handed out in
// increasing order in batches of `batch` (16 unless said), so neighbouring pieces tend to run on one
// thread; a caller with few large pieces asks for batches of one. `work` must not throw. With one
// thread (or a count too small to share) everything runs on the caller.
void parallel_for(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
                  std::size_t batch = 16);

// Helper threads for one piece of work: each `add` has `job` run once more, at once, on a thread
// the process keeps for such work (started when none is free, and kept for the process's life so
// that later work does not pay for starting threads), or, under run_yielding,
// on a thread of its own that takes the lane's priority and CPUs. `finish` calls off the runs no
// thread has started and waits for the started ones; the destructor finishes. Calls must not
// overlap (a caller adding from several threads holds a lock around its adds). A job must not wait
// for a run of its own that has not started.
class Helpers {
 public:
  explicit Helpers(std::function<void()> job);
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  ~Helpers();

  void add();
  void finish();

  struct Crew;  // what the runs share, defined beside the threads that run them

 private:
  std::unique_ptr<Crew> crew_;
};

// parallel_for begun in the background: `helpers` threads start taking the pieces of [0, count)
// at once, and the thread that made it joins them in join, taking pieces too until none is left,
// then waits for the helpers. The helpers are the process's kept threads (see Helpers), or threads
// of its own under run_yielding; a helper that has not started by the time join has run out of
// pieces is called off. For a caller with work of its own meanwhile: with one helper
// fewer than the cores, the work and the caller never keep more threads busy than there are cores,
// and none is idle once the caller joins. With no helper every piece runs in join. Pieces are handed
// out as parallel_for hands them out; `work` must not throw. Made and joined on one thread; the
// destructor joins when join was not called.
class BackgroundFor {
 public:
  BackgroundFor(std::size_t count, std::size_t helpers, std::function<void(std::size_t)> work,
                std::size_t batch = 16);
  BackgroundFor(const BackgroundFor&) = delete;
  BackgroundFor& operator=(const BackgroundFor&) = delete;
  ~BackgroundFor();

  void join();

 private:
  void drain();

  const std::size_t count_;
  const std::size_t batch_;
  const std::function<void(std::size_t)> work_;
  std::atomic<std::size_t> next_{0};
  Helpers helpers_;
};

// Makes the texts of `count` pieces on up to `threads` threads, the calling thread being one of
// them, and hands each to `take` in index order, through a few reused strings: about two per
// thread are in use at once however many pieces there are, so a long output made in pieces is
// never held whole, and the pages of one piece are already mapped, and likely cached, for the next.
// `make(i, text)` appends piece i's text to an empty string. `take` runs on any of the threads, one
// call at a time, in order; after a failure of `take` no further piece is made or taken, and that
// failure is returned. Neither may throw.
Status make_in_order(std::size_t count, std::size_t threads, const std::function<void(std::size_t, std::string&)>& make,
                     const std::function<Status(std::string_view)>& take);

// Runs `work` on a thread of its own that yields to the process's other threads, and returns when
// it has returned: the thread runs at a lower priority (nice 10 above the caller's) on a quarter of
// the caller's CPUs (at least one), and every thread `work` starts inherits both, so work that
// spreads itself over every core leaves the others to the threads that are waited on. The caller
// keeps its own priority and CPUs. Where the system refuses either, the thread runs as the caller.
void run_yielding(const std::function<void()>& work);

// Work that finds more work as it goes (a folder tree listed folder by folder): tasks added before
// run, or by running tasks, run on up to `threads` threads, the calling thread being one of them,
// until none is left; the last task added runs first. A helper is asked for only when a task
// waits while all threads so far are busy, so a little work never wakes threads. Tasks must not
// throw.
class TaskQueue {
 public:
  using Task = std::function<void()>;
  // Any thread; from a task too.
  void add(Task task);
  // Returns when every task added has run. Once per queue.
  void run(std::size_t threads);

 private:
  void drain();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Task> tasks_;
  std::size_t running_ = 0;   // tasks running
  std::size_t idle_ = 0;      // threads asked for that run no task
  std::size_t threads_ = 0;   // allowed, once run is called
  std::size_t asked_ = 0;     // helpers asked for
  Helpers helpers_{[this] { drain(); }};
};

}  // namespace tessomar_common
