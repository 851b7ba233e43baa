#include "common/tests/killed_child.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd.h"

namespace tsm_test {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the system call numbers below are known for x86-64 and AArch64 only"
#endif

bool g_traced_child = false;
constexpr int kUntraceable = 125;  // the child could not be traced
constexpr int kNoFilter = 124;     // the filter that stops it at its changes was refused

// The system calls that can change what a later reader of the disk finds; is_change() decides for
// those whose arguments matter. Flushes are not among them: a killed process loses nothing the
// kernel already took.
const std::vector<std::uint32_t>& candidates() {
  static const std::vector<std::uint32_t> nrs = {
#ifdef SYS_open
      SYS_open,
#endif
#ifdef SYS_creat
      SYS_creat,
#endif
#ifdef SYS_rename
      SYS_rename,
#endif
#ifdef SYS_renameat
      SYS_renameat,
#endif
#ifdef SYS_link
      SYS_link,
#endif
#ifdef SYS_symlink
      SYS_symlink,
#endif
#ifdef SYS_unlink
      SYS_unlink,
#endif
#ifdef SYS_mkdir
      SYS_mkdir,
#endif
#ifdef SYS_rmdir
      SYS_rmdir,
#endif
#ifdef SYS_chmod
      SYS_chmod,
#endif
#ifdef SYS_utimes
      SYS_utimes,
#endif
      SYS_openat,    SYS_write,     SYS_pwrite64,  SYS_writev,          SYS_pwritev,  SYS_pwritev2,
      SYS_renameat2, SYS_linkat,    SYS_symlinkat, SYS_unlinkat,        SYS_mkdirat,  SYS_truncate,
      SYS_ftruncate, SYS_fallocate, SYS_fchmod,    SYS_fchmodat,        SYS_utimensat, SYS_sendfile,
      SYS_copy_file_range,
  };
  return nrs;
}

// Whether the descriptor `fd` of thread `tid` is a file or folder on disk (not a pipe, a socket or
// an event counter, which the sanitizers' runtime writes to for its own ends).
bool on_disk(pid_t tid, std::uint64_t fd) {
  struct stat st{};
  const std::string link = "/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd);
  return ::stat(link.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// Whether the candidate system call `nr` of `tid` with `args` changes the disk.
bool is_change(pid_t tid, std::uint64_t nr, const std::uint64_t* args) {
  const auto creates = [](std::uint64_t flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; };
  switch (nr) {
#ifdef SYS_open
    case SYS_open:
      return creates(args[1]);
#endif
    case SYS_openat:
      return creates(args[2]);
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_fchmod:
    case SYS_sendfile:
      return on_disk(tid, args[0]);
    case SYS_copy_file_range:
      return on_disk(tid, args[2]);
    default:
      return true;
  }
}

// Stops every thread of the process, present and future, at each candidate system call for the
// tracer to look at; everything else runs untraced.
bool stop_at_candidates() {
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (std::uint32_t nr : candidates()) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

}  // namespace

void count_changes_from_here() {
  if (g_traced_child && !stop_at_candidates()) _exit(kNoFilter);
}

namespace {

// Runs `work` in a traced child as run_killed_at_change says. When the machine refuses the tracing
// (or the filter that picks the changes) and `refused` is given, says why there instead of failing
// the test.
KilledRun trace_child(const std::function<bool()>& work, std::optional<int> kill_at, std::string* refused) {
  KilledRun run;
  const auto refuse = [&](const std::string& why) {
    if (refused) {
      *refused = why;
    } else {
      ADD_FAILURE() << why;
    }
  };
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return run;
  }
  if (child == 0) {
    // Traced from the start, so every thread it makes is traced too; the stop lets the parent set
    // the tracing up before anything runs.
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kUntraceable);
    g_traced_child = true;
    ::raise(SIGSTOP);
    _exit(work() ? 0 : 1);
  }

  bool set_up = false;
  bool ending = false;  // killed, at the change asked for or because the tracing failed
  const auto end_child = [&] {
    ::kill(child, SIGKILL);
    ending = true;
  };
  for (;;) {
    int status = 0;
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return run;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid != child) continue;  // one of its threads
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (code == kUntraceable) refuse("this machine refuses to let a test trace its child (PTRACE_TRACEME)");
      if (code == kNoFilter) refuse("this machine refuses the system call filter that stops a child at its changes");
      run.finished = code == 0;
      return run;
    }
    if (!WIFSTOPPED(status) || ending) continue;  // a kill ends every thread; nothing is resumed
    const int sig = WSTOPSIG(status);
    int pass = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
        refuse(std::string("PTRACE_GET_SYSCALL_INFO: ") + std::strerror(errno));
        end_child();
        continue;
      }
      if (is_change(tid, info.seccomp.nr, info.seccomp.args)) {
        if (kill_at && run.changes == *kill_at) {
          end_child();
          run.killed = true;
          continue;
        }
        ++run.changes;
      }
    } else if (sig == SIGSTOP) {
      // The child's stop before its work, or the first stop of a new thread.
      if (!set_up && tid == child) {
        set_up = true;
        const long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
        if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0) {
          refuse(std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno));
          end_child();
          continue;
        }
      }
    } else if (sig != SIGTRAP) {
      pass = sig;  // a signal of the child's own, delivered as it would be untraced
    }
    ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
  }
}

}  // namespace

const std::string& tracing_refused() {
  static const std::string why = [] {
    std::string refused;
    // One change the probe can make without touching anything: removing a file that is not there.
    const KilledRun probe = trace_child(
        [] {
          count_changes_from_here();
          (void)::unlinkat(AT_FDCWD, "/nonexistent/tessomar-trace-probe", 0);
          return true;
        },
        std::nullopt, &refused);
    if (refused.empty() && !(probe.finished && probe.changes == 1)) {
      refused = "a traced child's change to the disk was not seen";
    }
    return refused;
  }();
  return why;
}

KilledRun run_killed_at_change(const std::function<bool()>& work, std::optional<int> kill_at) {
  return trace_child(work, kill_at, nullptr);
}

KilledRun run_killed_as_work_returns(const std::function<bool()>& work) {
  KilledRun run;
  std::optional<platform::Pipe> said = platform::make_pipe(O_CLOEXEC);
  if (!said) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return run;
  }
  if (child == 0) {
    said->read.reset();
    const char done = work() ? '1' : '0';
    if (::write(said->write.get(), &done, 1) != 1) _exit(1);
    ::raise(SIGKILL);
    _exit(1);
  }
  said->write.reset();
  char done = 0;
  const bool told = ::read(said->read.get(), &done, 1) == 1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.finished = told && done == '1';
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return run;
}

}  // namespace tsm_test
