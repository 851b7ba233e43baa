#include "room/disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/utf8.h"
#include "platform/fs.h"

namespace tessomar_room::disk {

using tessomar_common::Error;

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports a failed close, which can be where a write error shows.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace

Status read_all(const fs::path& path, SecretBytes& out, std::size_t cap) {
  out.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error::sys(errno);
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
    std::size_t take = std::min(static_cast<std::size_t>(n), cap + 1 - out.size());
    out.insert(out.end(), buf, buf + take);
  }
  wipe(buf, sizeof buf);
  return st;
}

Result<std::string> read_text(const fs::path& path) {
  SecretBytes raw;
  Status st = read_all(path, raw);
  if (!st) return std::move(st).error();
  std::string text(raw.data(), raw.size());
  if (!tessomar_common::utf8::is_valid(text))
    return Error::msg("stream did not contain valid UTF-8");
  return text;
}

Status write_private(const fs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return Error::sys(errno);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::sys(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd.close() != 0) return Error::sys(errno);
  return {};
}

Status sync_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Error::sys(errno);
  if (platform::full_fsync(fd.get()) != 0) return Error::sys(errno);
  return {};
}

std::optional<struct stat> lstat_of(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace tessomar_room::disk
