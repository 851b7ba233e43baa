#pragma once
// Child processes with piped standard streams, and the primitives that supervise them: draining an
// output stream on a thread of its own with a byte cap, feeding standard input, waiting with a
// deadline and a cancel flag, killing, reaping, and a latch that tells other threads a child has
// been reaped. Nothing here knows what the child is.
//
// Every descriptor made here is close-on-exec and a child keeps none of the parent's descriptors
// beyond its three standard streams. Starting the first child ignores SIGPIPE process-wide (a
// write to a child that went away must fail with EPIPE, not kill the caller); children start with
// SIGPIPE at its default. All functions are safe to call from any thread.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fd.h"
#include "common/result.h"

namespace tessomar_common::process {

using namespace std::chrono_literals;

// How often a wait looks at the child, and how long a killed child may take to be reaped on the
// caller's thread before a reaper thread takes it over.
inline constexpr std::chrono::milliseconds kPollInterval = 50ms;
inline constexpr std::chrono::milliseconds kKillGrace = 2s;

// A flag shared with the caller; setting it to true asks a wait to give up and kill its child.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
CancelFlag make_cancel_flag();

// How a child ended, as the wait status of the system.
struct ExitStatus {
  int raw = 0;
  bool success() const;
  // "exit status: N" for a normal exit, "signal: N" for a child ended by a signal.
  std::string describe() const;
};

enum class Stdin { null, pipe };

// A started child. Its pipe ends are moved out to the threads that use them. The functions below
// that reap a child take it by value, so a reaped pid is never used again.
struct Child {
  pid_t pid = -1;
  Fd in;   // write end of the child's standard input (Stdin::pipe only)
  Fd out;  // read end of its standard output
  Fd err;  // read end of its standard error
};

// Every start of a child reads the process environment, and a change to it (setenv, unsetenv)
// made while another thread starts one can free what that start is reading. A change made once
// threads may be running holds this lock alone; `spawn` holds it shared while it starts the child.
std::shared_mutex& environment_lock();

// Ignores SIGPIPE for the whole process (idempotent; spawn does it too).
void ignore_sigpipe();

// Starts `program` (an absolute path; never looked up on PATH) with `args` after it, the caller's
// environment and working directory, standard output and error piped and standard input piped or
// the null device. The error is the system's own (ENOENT for a missing program).
Result<Child> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    Stdin input);

// What a draining thread read from one stream; `truncated` when the cap was reached (an output of
// exactly the cap counts as cut off).
struct Drained {
  std::string bytes;
  bool truncated = false;
};
using Drain = std::future<Drained>;

// Reads `stream` to its end or to `cap` bytes on a new detached thread, then closes it. A read
// error ends the reading with what was read so far. Nobody has to wait for the result.
Drain drain_thread(Fd stream, std::size_t cap);
// The drained result; nothing when the thread ended abnormally.
std::optional<Drained> join_drain(Drain& drain);

// Writes `text` and one line feed to a child's standard input, then closes it. True when all was
// written.
bool feed(Fd input, std::string_view text);

// A one-shot latch in shared ownership: set once, when a child has been reaped.
class ReapLatch {
 public:
  void set();
  bool is_set() const;
  // Waits until the latch is set or `limit` has passed in total; true when set.
  bool wait_timeout(std::chrono::nanoseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool set_ = false;
};

// Waits for `child` until `limit` has passed or `cancel` reads true, looking every `poll`. The exit
// status when the child ended by itself; nothing when the deadline passed, the flag was set or the
// child's state could not be read; the child has then been killed and is reaped or being reaped.
std::optional<ExitStatus> wait_with_deadline_until(Child child, std::chrono::nanoseconds limit,
                                                   const CancelFlag& cancel,
                                                   std::chrono::nanoseconds poll = kPollInterval);

// Kills the child and reaps it within `grace` on this thread, or else hands it to a reaper thread.
void kill_and_reap(Child child, std::chrono::nanoseconds grace = kKillGrace,
                   std::chrono::nanoseconds poll = kPollInterval);

// Hands the child to a new thread that waits for it without limit and then sets `latch` (if any).
void detach_reap(Child child, std::shared_ptr<ReapLatch> latch);

// Non-blocking look at a child: its status once it has exited (it is then reaped), nothing while it
// runs, or an error when its state cannot be read.
Result<std::optional<ExitStatus>> try_wait(pid_t pid);
// Blocking wait without limit (interrupted waits are retried).
Result<ExitStatus> wait_blocking(pid_t pid);
// Waits until the child has exited without reaping it, so its pid stays reserved until a later
// try_wait or wait_blocking.
Status wait_exited_keep(pid_t pid);

}  // namespace tessomar_common::process
