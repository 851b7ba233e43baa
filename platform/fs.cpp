#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/fd.h"

namespace platform {

FsHooks& fs_hooks() {
  static FsHooks hooks;
  return hooks;
}

namespace {

void before_change() {
  if (fs_hooks().before_change) fs_hooks().before_change();
}

}  // namespace

int rename_noreplace(const char* from, const char* to) {
  before_change();
  if (fs_hooks().rename_noreplace) return fs_hooks().rename_noreplace(from, to);
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int rename_noreplace_at(int from_dir, const char* from, int to_dir, const char* to) {
  before_change();
  return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

int rename_exchange(const char* a, const char* b) {
  before_change();
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}

int unlink_at(int dirfd, const char* name, int flags) {
  before_change();
  if (fs_hooks().unlink_at) return fs_hooks().unlink_at(dirfd, name, flags);
  return ::unlinkat(dirfd, name, flags);
}

int create_at(int dirfd, const char* name, unsigned mode) {
  before_change();
  if (fs_hooks().create_at) return fs_hooks().create_at(dirfd, name, mode);
  return ::openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int hard_link(const char* target, const char* name) {
  before_change();
  if (fs_hooks().hard_link) return fs_hooks().hard_link(target, name);
  return ::link(target, name);
}

int full_fsync(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int fsync_dir(const char* dir) {
  Fd fd(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  return full_fsync(fd.get());
}

int sync_volume(const char* path) {
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  return ::syncfs(fd.get());
}

const std::string& boot_id() {
  static const std::string id = [] {
    std::string out;
    Fd fd(::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return out;
    char buf[64];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) out.assign(buf, static_cast<std::size_t>(n));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }();
  return id;
}

bool has_dataless_files() { return static_cast<bool>(fs_hooks().is_dataless); }

bool is_dataless(const char* path) {
  if (fs_hooks().is_dataless) return fs_hooks().is_dataless(path);
  return false;
}

}  // namespace platform
