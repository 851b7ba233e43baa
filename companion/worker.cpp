#include "companion/worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/fd.h"
#include "companion/cli.h"

namespace tessomar_standin {

namespace {

volatile sig_atomic_t g_cancelled = 0;

void on_cancel(int) {
  g_cancelled = 1;
  // Only what is safe in a signal handler: the output goes to the null device from here on, so
  // the reader of the stream gets its end now, while the undoing runs.
  tessomar_common::Fd null_fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null_fd.valid()) {
    ::dup2(null_fd.get(), STDOUT_FILENO);
    ::dup2(null_fd.get(), STDERR_FILENO);
  }
}

void become_worker(pid_t parent) {
  struct sigaction action{};
  action.sa_handler = on_cancel;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the request above took effect.
  if (::getppid() != parent) on_cancel(SIGTERM);
}

}  // namespace

bool cancel_requested() { return g_cancelled != 0; }

int run_in_worker(const std::function<int()>& work) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return work();
  if (child == 0) {
    become_worker(parent);
    int code = work();
    std::cout.flush();
    std::exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kExitInternal;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kExitFailed;
}

}  // namespace tessomar_standin
