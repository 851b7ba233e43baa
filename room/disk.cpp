/*
 * Reads whole files, writes private ones, flushes them and looks up metadata through thin wrappers
 * over POSIX calls, handing back the failing call's errno.
 */
#include "room/disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/fd.h"
#include "platform/fs.h"

namespace tessomar_room::disk {

using tessomar_common::Error;
using tessomar_common::Fd;

Status read_all(const fs::path& path, SecretBytes& out, std::size_t cap) {
  out.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error::sys(errno);
  char buf[16384];
  Status st;
  while (out.size() <= cap) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      st = Error::sys(errno);
      break;
    }
    if (n == 0) break;
    // With `cap` 10 and 8 bytes held, at most 3 more are taken, so `out` stops at 11 and the loop
    // ends. The default cap of SIZE_MAX - 1 keeps `cap + 1` from wrapping to zero.
    std::size_t take = std::min(static_cast<std::size_t>(n), cap + 1 - out.size());
    out.insert(out.end(), buf, buf + take);
  }
  // Both breaks lead here, so the stack copy of the contents is wiped after a failed read too.
  wipe(buf, sizeof buf);
  return st;
}

Status write_private(const fs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return Error::sys(errno);
  if (Status st = tessomar_common::write_all(fd.get(), bytes); !st) return st;
  return tessomar_common::close_checked(fd);
}

Status sync_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error::sys(errno);
  if (platform::full_fsync(fd.get()) != 0) return Error::sys(errno);
  return {};
}

std::optional<struct stat> lstat_of(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace tessomar_room::disk
