// The owned descriptor: closed once, by its last owner; dropping it keeps errno for the caller; a
// close that fails says so.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "platform/fd.h"

namespace platform {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosedOnceByItsLastOwner) {
  std::optional<Pipe> pipe = make_pipe(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  const int read_end = pipe->read.get();
  EXPECT_EQ(::fcntl(read_end, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  Fd moved = std::move(pipe->read);
  EXPECT_FALSE(pipe->read.valid());
  EXPECT_EQ(moved.get(), read_end);
  pipe.reset();
  EXPECT_TRUE(is_open(read_end));
  Fd other;
  other = std::move(moved);
  EXPECT_TRUE(is_open(read_end));
  other = Fd();
  EXPECT_FALSE(is_open(read_end));

  std::optional<Pipe> given_up = make_pipe(0);
  ASSERT_TRUE(given_up);
  const int kept = given_up->write.release();
  given_up.reset();
  EXPECT_TRUE(is_open(kept));
  EXPECT_EQ(::fcntl(kept, F_GETFD) & FD_CLOEXEC, 0);
  ::close(kept);
}

TEST(Fd, DroppingKeepsErrnoAndAFailedCloseIsReported) {
  {
    std::optional<Pipe> pipe = make_pipe(O_CLOEXEC);
    ASSERT_TRUE(pipe);
    errno = ENOENT;
  }
  EXPECT_EQ(errno, ENOENT);

  std::optional<Pipe> pipe = make_pipe(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  ::close(pipe->write.get());  // closed behind its owner's back: the owner's close fails
  EXPECT_EQ(pipe->write.close(), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(pipe->write.valid());
  EXPECT_EQ(pipe->write.close(), 0);  // nothing left to close
  EXPECT_EQ(pipe->read.close(), 0);
}

}  // namespace
}  // namespace platform
