/*
 * Turns the outcomes of close and write into Status values.
 */
#include "common/fd.h"

#include <unistd.h>

#include <cerrno>

namespace tessomar_common {

Status close_checked(Fd& fd) {
  if (fd.close() != 0) return Error::sys(errno);
  return {};
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::sys(errno);
    if (n == 0) return Error::sys(EIO);
    // A short write leaves the rest for the next round: 4 of 10 bytes taken leaves 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace tessomar_common
