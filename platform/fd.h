#pragma once
// The owned file descriptor every library uses, and pipes made as a pair of them. Safe to use from
// any thread; one Fd belongs to one owner at a time.

#include <optional>
#include <utility>

namespace platform {

// An owned file descriptor, closed when dropped. An Fd made from a failed open (-1) is simply not
// valid; the caller reads errno right after the open as usual. Closing by dropping or reset()
// leaves errno as it was, so a caller may report the error of an earlier call after the Fd is gone.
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
  // Closes now: 0, or -1 with errno set when the close failed, which is where a delayed write error
  // can show. A descriptor that is not valid closes with 0.
  int close();
  // Gives the descriptor up to a caller that closes it another way (fdopendir).
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};
// A new pipe with pipe2's `flags` (O_CLOEXEC, O_NONBLOCK, or 0 for ends a child may inherit).
// None, with errno set, when the system cannot make one.
std::optional<Pipe> make_pipe(int flags);

}  // namespace platform
