#pragma once
// The owned file descriptor every library uses, and the one loop that writes a whole buffer to a
// descriptor. Safe to use from any thread; one Fd belongs to one owner at a time.

#include <string_view>
#include <utility>

#include "common/result.h"

namespace tessomar_common {

// An owned file descriptor, closed when dropped. An Fd made from a failed open (-1) is simply not
// valid; the caller reads errno right after the open as usual.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, ignoring how the close went.
  void reset();
  // Closes now and reports a failed close, which is where a delayed write error can show.
  Status close();
  // Gives the descriptor up to a caller that closes it another way (fdopendir).
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Writes all of `bytes`, retrying interrupted and short writes. Any other failure is the system's
// error; a write that accepts no byte counts as EIO so the loop cannot spin.
Status write_all(int fd, std::string_view bytes);

}  // namespace tessomar_common
