#pragma once
// A child process that takes something (a lock, as a rule) and holds it until the test lets it go,
// for tests of what waits on another process.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/fd.h"

namespace tsm_test {

class HeldInChild {
 public:
  // Forks a child that calls `take()` and keeps what it returns until let go. Returns once the
  // child has taken it; holding() tells whether what it took reads as true.
  template <class Take>
  explicit HeldInChild(Take take) {
    std::optional<platform::Pipe> ready = platform::make_pipe(O_CLOEXEC);
    std::optional<platform::Pipe> hold = platform::make_pipe(O_CLOEXEC);
    if (!ready || !hold) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ready->read.reset();
      hold->write.reset();
      auto held = take();
      const char taken = held ? 'y' : 'n';
      char ignored = 0;
      if (::write(ready->write.get(), &taken, 1) != 1) ::_exit(2);
      if (::read(hold->read.get(), &ignored, 1) < 0) ::_exit(2);  // until the parent's end closes
      ::_exit(0);
    }
    ready->write.reset();
    hold->read.reset();
    char taken = 0;
    holding_ = pid_ > 0 && ::read(ready->read.get(), &taken, 1) == 1 && taken == 'y';
    release_ = std::move(hold->write);
  }
  HeldInChild(const HeldInChild&) = delete;
  HeldInChild& operator=(const HeldInChild&) = delete;
  ~HeldInChild() { let_go(); }

  bool holding() const { return holding_; }
  // Lets the child drop what it holds and end, and waits for it.
  void let_go() {
    release_.reset();
    if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }
  // The end whose closing lets the child go, for a caller that closes it elsewhere (another
  // thread); the child is still waited for when the holder goes.
  platform::Fd take_release() { return std::move(release_); }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
  platform::Fd release_;
};

}  // namespace tsm_test
