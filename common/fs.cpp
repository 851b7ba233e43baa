#include "common/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/fill.h"
#include "common/folder.h"
#include "common/ident.h"
#include "common/prefault.h"
#include "common/record_fault.h"
#include "common/utf8.h"
#include "platform/fs.h"

namespace tessomar_common {

namespace {

// Attempts at a fresh temporary name before giving up: a name is taken only when someone planted
// a file there, and 64 random names cannot all be guessed.
constexpr int kTemporaryAttempts = 64;

std::string name_part(const fs::path& target) {
  std::string name = target.filename().string();
  if (name.empty() || !utf8::is_valid(name)) return "tsm";
  return name;
}

fs::path folder_of(const fs::path& target) {
  fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

// Gives the file open at `fd` the permission bits and the owner of the file `name` in the folder
// `dir` that it is about to replace, so a private card stays private and a read-only one keeps its
// mark. Nothing changes when there is no plain file there (a new file keeps the umask's mode) or
// when the owner cannot be changed (only the permission bits follow then).
void take_mode_of(int fd, int dir, const char* name) {
  struct stat old{};
  if (::fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
  struct stat now{};
  if (::fstat(fd, &now) != 0) return;
  // The owner first: a change of owner clears the set-id bits the mode may then put back.
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) (void)::fchown(fd, old.st_uid, old.st_gid);
  (void)::fchmod(fd, old.st_mode & 07777);
}

bool cannot_rename_exclusively(int err) { return err == EINVAL || err == ENOTSUP || err == ENOSYS; }

// Copies the file `from` of the folder `from_dir` to the new file `to` of `to_dir`, never replacing one.
Status copy_exclusive_at(int from_dir, const char* from, int to_dir, const char* to) {
  Fd in(::openat(from_dir, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) return Error::sys(errno);
  Fd out(::openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.valid()) return Error::sys(errno);
  Status st;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      st = Error::sys(errno);
      break;
    }
    if (n == 0) break;
    st = write_all(out.get(), std::string_view(buf, static_cast<std::size_t>(n)));
    if (!st) break;
  }
  in.reset();
  if (Status closed = close_checked(out); !closed && st) st = std::move(closed);
  if (!st) ::unlinkat(to_dir, to, 0);
  return st;
}

// Gives the file `from` of `from_dir` the name `to` in `to_dir` without replacing anything there:
// an exclusive rename, else a hard link, else an exclusive copy (for volumes that lack the former).
// The file stays under its old name too unless the rename took it.
Status name_exclusively(int from_dir, const char* from, int to_dir, const char* to, bool& moved) {
  moved = platform::rename_noreplace_at(from_dir, from, to_dir, to) == 0;
  if (moved) return {};
  int err = errno;
  if (!cannot_rename_exclusively(err)) return Error::sys(err);
  if (platform::hard_link_at(from_dir, from, to_dir, to) == 0) return {};
  err = errno;
  if (!cannot_rename_exclusively(err) && err != EPERM) return Error::sys(err);
  return copy_exclusive_at(from_dir, from, to_dir, to);
}

Status write_private(const fs::path& target, std::string_view bytes, bool durable) {
  Result<Folder> dir = Folder::make(folder_of(target));
  if (!dir) return std::move(dir).error();
  return dir->write(target.filename().string(), bytes, durable);
}

}  // namespace

Result<AtomicWriter> AtomicWriter::begin_in(int dir_fd, std::string name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || has_nul(name))
    return Error::sys(EINVAL);
  Fd dir(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return Error::sys(errno);
  const std::string stem = name_part(name);
  // The temporary name cannot be guessed, and O_EXCL and O_NOFOLLOW refuse whatever someone put
  // there beforehand (a link would carry the text to any file of the author).
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::uint64_t n = 0;
    const std::string drawn = random_bytes(sizeof n);
    std::memcpy(&n, drawn.data(), sizeof n);
    std::string tmp = fill("{}.{}.{}.tmp", stem, ::getpid(), n);
    Fd fd(platform::create_at(dir.get(), tmp.c_str(), 0666));
    if (fd.valid()) return AtomicWriter(std::move(name), std::move(dir), std::move(tmp), std::move(fd));
    if (errno != EEXIST) return Error::sys(errno);
  }
  return Error::sys(EEXIST);
}

AtomicWriter::AtomicWriter(std::string name, Fd dir, std::string tmp, Fd fd)
    : name_(std::move(name)), dir_(std::move(dir)), tmp_(std::move(tmp)), fd_(std::move(fd)) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : name_(std::move(other.name_)),
      dir_(std::move(other.dir_)),
      tmp_(std::exchange(other.tmp_, {})),
      fd_(std::move(other.fd_)),
      made_(other.made_) {}

AtomicWriter::~AtomicWriter() {
  fd_.reset();
  if (!tmp_.empty()) ::unlinkat(dir_.get(), tmp_.c_str(), 0);
}

Status AtomicWriter::append(std::string_view bytes) {
  if (tmp_.empty()) return Error::sys(EBADF);
  Status st = write_all(fd_.get(), bytes);
  if (!st) {
    fd_.reset();
    ::unlinkat(dir_.get(), std::exchange(tmp_, {}).c_str(), 0);
  }
  return st;
}

Status AtomicWriter::finish(bool durable) {
  if (tmp_.empty()) return Error::sys(EBADF);
  take_mode_of(fd_.get(), dir_.get(), name_.c_str());
  Status st;
  if (durable && platform::full_fsync(fd_.get()) != 0) st = Error::sys(errno);
  if (st && ::fstat(fd_.get(), &made_) != 0) st = Error::sys(errno);
  if (Status closed = close_checked(fd_); !closed && st) st = std::move(closed);
  if (!st) ::unlinkat(dir_.get(), std::exchange(tmp_, {}).c_str(), 0);
  return st;
}

Status AtomicWriter::commit(bool durable) {
  if (Status st = finish(durable); !st) return st;
  const std::string tmp = std::exchange(tmp_, {});
  if (::renameat(dir_.get(), tmp.c_str(), dir_.get(), name_.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dir_.get(), tmp.c_str(), 0);
    return Error::sys(err);
  }
  if (durable && platform::full_fsync(dir_.get()) != 0) return Error::sys(errno);
  return {};
}

Status AtomicWriter::commit_new() {
  if (Status st = finish(true); !st) return st;
  const std::string tmp = std::exchange(tmp_, {});
  bool moved = false;
  Status st = name_exclusively(dir_.get(), tmp.c_str(), dir_.get(), name_.c_str(), moved);
  if (!moved) ::unlinkat(dir_.get(), tmp.c_str(), 0);
  return st;
}

Result<bool> AtomicWriter::commit_if(const std::function<bool(const std::string& old_name)>& expected) {
  if (Status st = finish(true); !st) return std::move(st).error();
  const std::string tmp = std::exchange(tmp_, {});
  const int dir = dir_.get();
  if (platform::rename_exchange_at(dir, tmp.c_str(), dir, name_.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dir, tmp.c_str(), 0);
    return Error::sys(err);
  }
  // `tmp` now names the file that was replaced.
  const bool replaced = expected(tmp);
  if (!replaced && platform::rename_exchange_at(dir, tmp.c_str(), dir, name_.c_str()) != 0) {
    // The old file cannot go back; it stays beside under the temporary name rather than be lost.
    return Error::sys(errno);
  }
  // What `tmp` names now is ours (replaced: the checked old file; refused: our new one), unless a
  // writer renamed its own file over the target between the two exchanges; theirs then stays beside.
  struct stat left{};
  const bool ours = replaced || (::fstatat(dir, tmp.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 left.st_dev == made_.st_dev && left.st_ino == made_.st_ino);
  if (ours) ::unlinkat(dir, tmp.c_str(), 0);
  if (platform::full_fsync(dir) != 0) return Error::sys(errno);
  return replaced;
}

Status atomic_write(const fs::path& target, std::string_view bytes) { return write_private(target, bytes, false); }

Status atomic_write_durable(const fs::path& target, std::string_view bytes) { return write_private(target, bytes, true); }

void remove_orphaned_temps(const Folder& dir, std::string_view target) {
  const std::string prefix = std::string(target) + ".";
  auto digits = [](std::string_view t) { return !t.empty() && t.size() <= 20 && t.find_first_not_of("0123456789") == t.npos; };
  Result<std::vector<std::string>> names = dir.names();
  if (!names) return;
  for (const std::string& name : *names) {
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    // What is between is "<pid>.<n>".
    const std::string_view rest = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = rest.find('.');
    if (dot == rest.npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1))) continue;
    const std::string pid_text(rest.substr(0, dot));
    if (pid_text.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    // Pid 0 would probe our own process group; a live process may still be writing.
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    (void)dir.remove(name);
  }
}

void remove_orphaned_temps(const fs::path& target) {
  if (Result<Folder> dir = Folder::open(folder_of(target))) remove_orphaned_temps(*dir, name_part(target));
}

Status publish_no_clobber(const fs::path& tmp, const fs::path& target) {
  Result<Folder> from = Folder::open(folder_of(tmp));
  if (!from) return std::move(from).error();
  Result<Folder> to = Folder::open(folder_of(target));
  if (!to) return std::move(to).error();
  bool moved = false;
  return name_exclusively(from->fd(), tmp.filename().c_str(), to->fd(), target.filename().c_str(), moved);
}

Status publish_no_clobber(const fs::path& tmp, const Folder& to, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return Error::sys(EINVAL);
  Result<Folder> from = Folder::open(folder_of(tmp));
  if (!from) return std::move(from).error();
  bool moved = false;
  return name_exclusively(from->fd(), tmp.filename().c_str(), to.fd(), std::string(name).c_str(), moved);
}

Status rename_no_clobber(const fs::path& from, const fs::path& to) {
  if (has_nul(from) || has_nul(to)) return Error::msg("路径含 NUL 字节");
  if (platform::rename_noreplace(from.c_str(), to.c_str()) != 0) return Error::sys(errno);
  return {};
}

Result<LockHandle> lock_exclusive(const fs::path& lock_path, std::chrono::nanoseconds limit) {
  fs::path parent = lock_path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return Error::sys(ec.value());
  }
  Fd dir(::open(folder_of(lock_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Error::sys(errno);
  const std::string name = lock_path.filename().string();
  return lock_exclusive_at(dir.get(), name.c_str(), limit, shown_path(lock_path));
}

Result<LockHandle> lock_exclusive_at(int dir, const char* name, std::chrono::nanoseconds limit, std::string_view shown) {
  // `errnum` is the open's ELOOP for a link, else 0.
  const auto refused = [shown](int errnum) {
    std::string text = fill("锁文件的位置上是链接、管道、设备或文件夹，砚舟不去打开它，也不在那里新建：{}", shown);
    if (errnum == 0) return Error::msg(std::move(text), ErrorKind::not_regular);
    return Error::sys(errnum, ErrorKind::not_regular).wrap(std::move(text));
  };
  // Looked at before the open, so that nothing that is no plain file is opened at all.
  struct stat st{};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) return refused(0);
  Fd fd(::openat(dir, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.valid()) return errno == ELOOP ? refused(ELOOP) : Error::sys(errno);
  // Something put there between the look and the open.
  if (::fstat(fd.get(), &st) != 0) return Error::sys(errno);
  if (!S_ISREG(st.st_mode)) return refused(0);
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return LockHandle(std::move(fd));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Error::sys(errno);
    if (std::chrono::steady_clock::now() >= deadline)
      return Error::msg("另一个砚舟进程正在操作这个项目", ErrorKind::would_block);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool is_cloud_placeholder(const fs::path& path) {
  // The open asks once for every card: where no file can be a placeholder, the disk is not asked.
  if (!platform::has_dataless_files()) return false;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return platform::is_dataless(path.c_str());
}

std::string pkg_dir_name(std::string_view title) { return std::string(title) + ".tsm"; }

std::pair<std::string, std::string> split_pkg_ext(std::string_view name) {
  for (std::string_view ext : {std::string_view("tsm"), std::string_view("tessomar")}) {
    if (name.size() > ext.size() && name.ends_with(ext)) {
      std::size_t dot = name.size() - ext.size() - 1;
      if (name[dot] == '.' && dot != 0)
        return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
    }
  }
  return {std::string(name), ""};
}

std::string strip_pkg_ext(std::string_view name) { return split_pkg_ext(name).first; }

fs::path root() {
  if (const char* r = std::getenv("TESSOMAR_ROOT")) return fs::path(r);
  return home_dir() / ".tessomar";
}

Status make_dirs(const fs::path& dir, mode_t mode) {
  std::vector<fs::path> missing;
  for (fs::path at = dir; !at.empty() && !exists_nofollow(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return Error::sys(errno);
  }
  return {};
}

Status make_private_dirs(const fs::path& dir) { return make_dirs(dir, 0700); }

fs::path home_dir() {
  if (const char* h = std::getenv("HOME")) return fs::path(h);
  if (const char* h = std::getenv("USERPROFILE")) return fs::path(h);
  const char* drive = std::getenv("HOMEDRIVE");
  const char* path = std::getenv("HOMEPATH");
  if (drive && path) return fs::path(drive) / fs::path(path).relative_path();
  return fs::path(".");
}

fs::path canon_path(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  return ec ? path : c;
}

bool same_components(const fs::path& a, const fs::path& b) {
  auto skip = [](fs::path::const_iterator it, const fs::path& p) {
    while (it != p.end() && (it->empty() || it->native() == ".")) ++it;
    return it;
  };
  auto ai = skip(a.begin(), a), bi = skip(b.begin(), b);
  while (ai != a.end() && bi != b.end()) {
    if (ai->native() != bi->native()) return false;
    ai = skip(std::next(ai), a);
    bi = skip(std::next(bi), b);
  }
  return ai == a.end() && bi == b.end();
}

bool same_dir(const fs::path& a, const fs::path& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_ino != 0 && sb.st_ino != 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return canon_path(a).native() == canon_path(b).native();
}

Result<std::string> read_fd(int fd) {
  // Read straight into the text rather than through a buffer: a large tree.yaml is copied once
  // less. The room is sized from fstat and grows when the file turns out longer meanwhile.
  std::string out;
  struct stat st{};
  std::size_t room = 65536;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) room = static_cast<std::size_t>(st.st_size) + 1;
  out.reserve(room);
  prefault(out.data(), room);
  std::size_t used = 0;
  for (;;) {
    if (out.size() - used == 0) out.resize(used + std::max(room, out.size() / 2));
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::sys(errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return out;
}

std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

Result<std::string> read_whole(const fs::path& path, int extra_flags) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags));
  if (!fd.valid()) return Error::sys(errno);
  return read_fd(fd.get());
}

namespace {

// A refusal of what is no plain file; `errnum` is the open's ELOOP for a link, else 0.
Error not_plain(FileBound bound, std::string_view shown, int errnum) {
  std::string text = fill("这里该是一个普通的{}，却是链接、管道、设备或文件夹，砚舟没有打开它：{}", bound.what, shown);
  if (errnum == 0) return Error::msg(std::move(text), ErrorKind::not_regular);
  return Error::sys(errnum, ErrorKind::not_regular).wrap(std::move(text));
}

Error oversized(FileBound bound, std::string_view shown, std::uint64_t size, bool at_least) {
  return Error::msg(fill("这个{}大得不正常（{}{} 字节，上限 {} 字节），砚舟没有读它：{}", bound.what, at_least ? "超过 " : "",
                         size, bound.bytes, shown),
                    ErrorKind::too_large);
}

}  // namespace

Result<std::string> read_bounded_fd(int fd, FileBound bound, std::string_view shown) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return Error::sys(errno);
  if (!S_ISREG(st.st_mode)) return not_plain(bound, shown, 0);
  const auto stated = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (stated > bound.bytes) return oversized(bound, shown, stated, false);
  // One byte more than the stated size tells a file that grew meanwhile; never more than one byte
  // past the bound, which tells a file over it.
  const std::uint64_t limit = bound.bytes + 1;
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(stated + 1, limit));
  std::string out;
  out.reserve(room);
  prefault(out.data(), room);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used >= limit) break;
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, used + std::max(room, out.size() / 2))));
    }
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::sys(errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > bound.bytes) return oversized(bound, shown, bound.bytes, true);
  out.resize(used);
  return out;
}

Result<std::string> read_bounded_at(int dir, const char* name, FileBound bound, std::string_view shown) {
  Fd fd(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return errno == ELOOP ? not_plain(bound, shown, ELOOP) : Error::sys(errno);
  return read_bounded_fd(fd.get(), bound, shown);
}

Result<std::string> read_bounded(const fs::path& path, FileBound bound) {
  const std::string shown = shown_path(path);
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return errno == ELOOP ? not_plain(bound, shown, ELOOP) : Error::sys(errno);
  return read_bounded_fd(fd.get(), bound, shown);
}

Result<std::string> read_text(const fs::path& path, FileBound bound) {
  Result<std::string> out = read_bounded(path, bound);
  if (out && !utf8::is_valid(*out)) return not_utf8_error();
  return out;
}

std::string shown_path(const fs::path& path) { return utf8::lossy(path.string()); }

bool exists_nofollow(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace tessomar_common
