/*
 * Starts child processes with posix_spawn and follows them until they are reaped. spawn returns a
 * Child whose parts can go separate ways: drain_thread takes an output end, feed the input end,
 * and the waiting functions use the pid. wait_with_deadline_until and kill_and_reap both poll
 * through try_wait, and a child that outlasts the grace after its kill passes to detach_reap. Once
 * a pid has been reaped, the system may give that number to another process.
 */
#include "common/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tessomar_common::process {

std::shared_mutex& environment_lock() {
  static std::shared_mutex lock;
  return lock;
}

CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

bool ExitStatus::success() const { return WIFEXITED(raw) && WEXITSTATUS(raw) == 0; }

// The kind of end must be asked first, since the code or signal has meaning only for its own kind.
// On Linux a raw 256 reads as exit status 1 and a raw 9 as signal 9.
std::string ExitStatus::describe() const {
  if (WIFEXITED(raw)) return "exit status: " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) return "signal: " + std::to_string(WTERMSIG(raw));
  return "wait status: " + std::to_string(raw);
}

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
  });
}

namespace {

// Owns the spawn attribute objects so every exit path destroys them.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

Result<platform::Pipe> cloexec_pipe() {
  std::optional<platform::Pipe> made = platform::make_pipe(O_CLOEXEC);
  if (!made) return Error::sys(errno);
  return std::move(*made);
}

}  // namespace

Result<Child> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    Stdin input) {
  ignore_sigpipe();
  // posix_spawn would resolve a relative path against the working directory, so it is refused
  // before any descriptor is opened.
  if (!program.is_absolute()) return Error::sys(ENOENT);

  Fd child_in, parent_in;
  if (input == Stdin::pipe) {
    auto p = cloexec_pipe();
    if (!p) return std::move(p).error();
    child_in = std::move(p->read);
    parent_in = std::move(p->write);
  } else {
    child_in = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!child_in.valid()) return Error::sys(errno);
  }
  auto out = cloexec_pipe();
  if (!out) return std::move(out).error();
  auto err = cloexec_pipe();
  if (!err) return std::move(err).error();

  SpawnSetup setup;
  // dup2 onto 0, 1 and 2 clears close-on-exec there; closefrom drops every other inherited
  // descriptor, so another job's pipe ends never keep this child's streams open (or the reverse).
  posix_spawn_file_actions_adddup2(&setup.actions, child_in.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err->write.get(), 2);
  // File actions run in the order they were added; placed before the copies, this would close
  // their sources.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so without this the child would inherit what
  // ignore_sigpipe set.
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program_text = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program_text.data());
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  std::shared_lock<std::shared_mutex> reading_environment(environment_lock());
  int rc = posix_spawn(&pid, program_text.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  // posix_spawn returns the error number itself; errno need not hold it.
  if (rc != 0) return Error::sys(rc);

  // Only the parent's ends move out. The child's ends close with the locals on return; if the
  // parent kept a write end, its own reader would never see end of file.
  Child child;
  child.pid = pid;
  child.in = std::move(parent_in);
  child.out = std::move(out->read);
  child.err = std::move(err->read);
  return child;
}

// The future comes from a promise rather than std::async, so dropping it does not block until the
// thread ends.
Drain drain_thread(Fd stream, std::size_t cap) {
  std::promise<Drained> promise;
  Drain result = promise.get_future();
  std::thread([stream = std::move(stream), cap, promise = std::move(promise)]() mutable {
    Drained d;
    try {
      char buf[65536];
      while (d.bytes.size() < cap) {
        // With a cap of 100000 the first read asks for 65536 bytes and, if that is filled, the
        // next for 34464, so the cap is never exceeded.
        std::size_t want = std::min(sizeof buf, cap - d.bytes.size());
        ssize_t n = ::read(stream.get(), buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        d.bytes.append(buf, static_cast<std::size_t>(n));
      }
      d.truncated = d.bytes.size() >= cap;
      // Closed before the result is published: a child still writing past the cap meets a broken
      // pipe instead of blocking on a full one.
      stream.reset();
      promise.set_value(std::move(d));
    } catch (...) {
      // An exception leaving the thread would end the whole process, so it travels through the
      // future to join_drain.
      promise.set_exception(std::current_exception());
    }
  }).detach();
  return result;
}

std::optional<Drained> join_drain(Drain& drain) {
  if (!drain.valid()) return std::nullopt;
  try {
    return drain.get();
  } catch (...) {
    return std::nullopt;
  }
}

bool feed(Fd input, std::string_view text) {
  if (!text.empty() && !write_all(input.get(), text)) return false;
  return write_all(input.get(), "\n").ok();
}

void ReapLatch::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

bool ReapLatch::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool ReapLatch::wait_timeout(std::chrono::nanoseconds limit) const {
  std::unique_lock lock(mutex_);
  // The deadline is fixed once, so spurious wakeups do not stretch the wait; a latch already set
  // returns true even with a limit of 0.
  return cv_.wait_until(lock, std::chrono::steady_clock::now() + limit, [this] { return set_; });
}

Result<std::optional<ExitStatus>> try_wait(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return std::optional<ExitStatus>(ExitStatus{status});
    if (r == 0) return std::optional<ExitStatus>();
    if (errno == EINTR) continue;
    return Error::sys(errno);
  }
}

Result<ExitStatus> wait_blocking(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return ExitStatus{status};
    if (errno == EINTR) continue;
    return Error::sys(errno);
  }
}

Status wait_exited_keep(pid_t pid) {
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) return {};
    if (errno == EINTR) continue;
    return Error::sys(errno);
  }
}

std::optional<ExitStatus> wait_with_deadline_until(Child child, std::chrono::nanoseconds limit,
                                                   const CancelFlag& cancel,
                                                   std::chrono::nanoseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The look comes before the deadline and flag checks, so a child that has already exited
    // reports its status even with a limit of 0.
    auto looked = try_wait(child.pid);
    if (!looked) {
      kill_and_reap(std::move(child));
      return std::nullopt;
    }
    if (looked->has_value()) return **looked;  // the child's remaining pipe ends close here
    if (std::chrono::steady_clock::now() >= deadline || (cancel && cancel->load())) {
      kill_and_reap(std::move(child));
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll);
  }
}

void kill_and_reap(Child child, std::chrono::nanoseconds grace, std::chrono::nanoseconds poll) {
  if (child.pid <= 0) return;  // kill(0) or kill(-1) would signal our own group or everyone
  ::kill(child.pid, SIGKILL);
  const auto until = std::chrono::steady_clock::now() + grace;
  // A killed child may take a while to become reapable. The defaults allow about 40 looks, 2 s at
  // 50 ms each; a grace of 0 goes straight to the reaper thread.
  while (std::chrono::steady_clock::now() < until) {
    auto looked = try_wait(child.pid);
    if (!looked || looked->has_value()) return;
    std::this_thread::sleep_for(poll);
  }
  detach_reap(std::move(child), nullptr);
}

void detach_reap(Child child, std::shared_ptr<ReapLatch> latch) {
  std::thread([child = std::move(child), latch = std::move(latch)]() mutable {
    (void)wait_blocking(child.pid);
    // Set whatever the wait returned, so a failed wait does not leave others blocked on the latch.
    if (latch) latch->set();
  }).detach();
}

}  // namespace tessomar_common::process
