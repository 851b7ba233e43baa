#pragma once
// The owned file descriptor under the name the libraries above the platform layer use, and the one
// loop that writes a whole buffer to a descriptor. Safe to use from any thread.

#include <string_view>

#include "common/result.h"
#include "platform/fd.h"

namespace tessomar_common {

// The platform layer's owned descriptor (platform/fd.h): closed when dropped, close() answers 0 or
// -1 with errno set.
using platform::Fd;

// Closes `fd` now: the system's error when the close failed, which is where a delayed write error
// can show.
Status close_checked(Fd& fd);

// Writes all of `bytes`, retrying interrupted and short writes. Any other failure is the system's
// error; a write that accepts no byte counts as EIO so the loop cannot spin.
Status write_all(int fd, std::string_view bytes);

}  // namespace tessomar_common
