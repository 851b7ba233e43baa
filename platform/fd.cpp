/*
 * Closes and hands on descriptors, swapping the member to -1 before each close so that no path
 * closes one number twice, even when the close fails.
 */
#include "platform/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this check, moving an Fd onto itself would close its descriptor.
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ < 0) return;
  const int saved = errno;
  ::close(std::exchange(fd_, -1));
  errno = saved;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  return ::close(std::exchange(fd_, -1));
}

std::optional<Pipe> make_pipe(int flags) {
  int fds[2];
  if (::pipe2(fds, flags) != 0) return std::nullopt;
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

}  // namespace platform
