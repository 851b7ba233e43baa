#include "project/busy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "common/fill.h"
#include "common/ident.h"
#include "project/setup.h"

namespace tessomar_project {

namespace fs = std::filesystem;
using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::LockHandle;
using tessomar_common::Result;

namespace {

constexpr const char* kBusy = "这个文件夹正有另一项操作在进行（设为项目、导入或取消管理），等它结束再试。";

Error not_a_project(const fs::path& root) {
  return Error::msg(tessomar_common::fill("「{}」不是砚舟项目（没有 .tessomar/project.yaml）。",
                                          tessomar_common::shown_path(root)));
}

// Takes the lock on the file `name` of the folder `dir` without waiting; `locked` receives the
// locked file's identity.
Result<LockHandle> take_now(const fs::path& dir, const char* name, struct stat* locked) {
  const fs::path file = dir / name;
  // The folder is held open (and is no link itself), so the lock file is made in it whatever its
  // path turns into.
  tessomar_common::Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return Error::sys(errno, errno == ELOOP ? ErrorKind::not_regular : ErrorKind::other);
  // Nothing but a plain file is taken for the lock: what a link points at is never created, and a
  // pipe is never waited on.
  tessomar_common::Fd opened(::openat(folder.get(), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!opened.valid() && errno != ELOOP) return Error::sys(errno);
  struct stat st{};
  if (!opened.valid() || ::fstat(opened.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Error::msg(tessomar_common::fill("锁文件的位置上是链接、管道、设备或文件夹，砚舟不去打开它：{}",
                                            tessomar_common::shown_path(file)),
                      ErrorKind::not_regular);
  const int fd = opened.get();
  LockHandle handle{std::move(opened)};
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Error::msg(kBusy, ErrorKind::would_block);
    return Error::sys(errno);
  }
  if (locked && ::fstat(fd, locked) != 0) return Error::sys(errno);
  return handle;
}

constexpr const char* kBusyLock = "busy.lock";

}  // namespace

Result<LockHandle> hold_busy_in(const fs::path& meta_dir) { return take_now(meta_dir, kBusyLock, nullptr); }

Result<LockHandle> hold_busy(const fs::path& root) {
  const fs::path meta_dir = root / ".tessomar";
  struct stat st{};
  if (::lstat(meta_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !setup::is_project_dir(root))
    return not_a_project(root);
  struct stat locked{};
  Result<LockHandle> handle = take_now(meta_dir, kBusyLock, &locked);
  if (!handle) return handle;
  // A release may have moved the metadata away between the open and the lock: the lock is only
  // good while the file locked is still the one at the path.
  struct stat now{};
  if (::lstat((meta_dir / kBusyLock).c_str(), &now) != 0 || locked.st_ino != now.st_ino ||
      locked.st_dev != now.st_dev || !setup::is_project_dir(root))
    return not_a_project(root);
  return handle;
}

Result<LockHandle> hold_adoption(const fs::path& lock_dir, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(lock_dir, ec);
  if (ec) return Error::sys(ec.value());
  const std::string name = tessomar_common::sha256_hex(tessomar_common::canon_path(folder).native());
  Result<LockHandle> lock = take_now(lock_dir, ("adopt-" + name + ".lock").c_str(), nullptr);
  if (!lock && lock.error().kind() == ErrorKind::would_block)
    return Error::msg("这个文件夹正在被设为砚舟项目，等那一次结束再试。", ErrorKind::would_block);
  return lock;
}

}  // namespace tessomar_project
