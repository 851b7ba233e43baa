/*
 * Wraps Linux file-system calls, most of them behind a hook that is looked up at each call: a hook
 * that is set answers, otherwise the kernel does. Calls that change a name run before_change first
 * and only then look for their own hook. The hooks live in one static object shared by the whole
 * process, which read_as_owner also fills. Flushing and the boot id take no hook.
 */
#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The path of the entry `name` of the open folder `dir`, for a hook that is called with paths.
std::string path_at(int dir, const char* name) {
  // An absolute name ignores the folder, and AT_FDCWD has no descriptor to look up, so the name
  // already is the path.
  if (dir == AT_FDCWD || name[0] == '/') return name;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
  char buf[4096];
  // readlink writes no terminating zero, so the string below is built from the length it returns.
  const ssize_t n = ::readlink(link, buf, sizeof buf);
  if (n <= 0) return name;
  return std::string(buf, static_cast<std::size_t>(n)) + "/" + name;
}

}  // namespace

int rename_noreplace(const char* from, const char* to) {
  before_change();
  if (fs_hooks().rename_noreplace) return fs_hooks().rename_noreplace(from, to);
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int rename_noreplace_at(int from_dir, const char* from, int to_dir, const char* to) {
  before_change();
  if (fs_hooks().rename_noreplace)
    return fs_hooks().rename_noreplace(path_at(from_dir, from).c_str(), path_at(to_dir, to).c_str());
  return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

int rename_exchange(const char* a, const char* b) {
  // A swap has no hook of its own; a test can only step in through before_change.
  before_change();
  return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
}

int rename_exchange_at(int a_dir, const char* a, int b_dir, const char* b) {
  before_change();
  return ::renameat2(a_dir, a, b_dir, b, RENAME_EXCHANGE);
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

int hard_link_at(int from_dir, const char* target, int to_dir, const char* name) {
  before_change();
  if (fs_hooks().hard_link) return fs_hooks().hard_link(path_at(from_dir, target).c_str(), path_at(to_dir, name).c_str());
  return ::linkat(from_dir, target, to_dir, name, 0);
}

int full_fsync(int fd) {
  int rc;
  do {
    // errno is looked at only after a failure, since a successful call may leave an old EINTR in
    // it.
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int fsync_dir(const char* dir) {
  Fd fd(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  // The descriptor is dropped after the flush has returned, and since Fd's destructor keeps errno,
  // the caller still sees the flush's error.
  return full_fsync(fd.get());
}

int sync_volume(const char* path) {
  // The descriptor only tells syncfs which file system is meant, so opening for reading is enough.
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  return ::syncfs(fd.get());
}

const std::string& boot_id() {
  // Read once, on the first call; a failed read is kept too, as an empty id for the rest of the
  // process.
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

int open_read_at(int dirfd, const char* name, int flags) {
  if (fs_hooks().open_read_at) return fs_hooks().open_read_at(dirfd, name, flags);
  return ::openat(dirfd, name, flags);
}

namespace {

// The ids the kernel checks a read against; they do not change while the application runs, and a
// walk asks once per card.
struct Reader {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  std::vector<gid_t> groups = [] {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> out(n > 0 ? static_cast<std::size_t>(n) : 0);
    // The first call only counts the groups. If the second returns another number, the list is
    // dropped, and a file is then judged by the owner, the effective group or the others' bits.
    if (n > 0 && ::getgroups(n, out.data()) != n) out.clear();
    return out;
  }();
};

}  // namespace

bool may_read(const struct stat& meta) {
  if (fs_hooks().may_read) return fs_hooks().may_read(meta);
  // Built on the first call that no hook answers, so a change of the process's ids after that goes
  // unnoticed.
  static const Reader reader;
  if (reader.uid == 0) return true;
  // The kernel takes the first class that applies, even where a later one grants more.
  if (meta.st_uid == reader.uid) return (meta.st_mode & S_IRUSR) != 0;
  // The effective group is compared separately because getgroups need not list it. With mode 0604
  // a member of the file's group is refused here, although the others' bits would allow the read.
  if (meta.st_gid == reader.gid || std::find(reader.groups.begin(), reader.groups.end(), meta.st_gid) != reader.groups.end())
    return (meta.st_mode & S_IRGRP) != 0;
  return (meta.st_mode & S_IROTH) != 0;
}

void read_as_owner() {
  fs_hooks().may_read = [](const struct stat& meta) { return (meta.st_mode & S_IRUSR) != 0; };
  fs_hooks().open_read_at = [](int dirfd, const char* name, int flags) {
    struct stat meta{};
    const int follow = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
    // Only a file that was looked up and lacks its owner's read bit is refused here. A missing
    // name, or a link seen under O_NOFOLLOW, goes on to openat, which sets the errno a caller
    // would normally get.
    if (::fstatat(dirfd, name, &meta, follow) == 0 && !S_ISLNK(meta.st_mode) && (meta.st_mode & S_IRUSR) == 0) {
      errno = EACCES;
      return -1;
    }
    return ::openat(dirfd, name, flags);
  };
}

}  // namespace platform
