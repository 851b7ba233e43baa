#include "common/fs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/fill.h"
#include "common/prefault.h"
#include "common/utf8.h"
#include "platform/fs.h"

namespace tessomar_common {

namespace {

std::atomic<std::uint64_t> atomic_write_counter{0};
std::atomic<std::uint64_t> create_new_counter{0};

std::string name_part(const fs::path& target) {
  std::string name = target.filename().string();
  if (name.empty() || !utf8::is_valid(name)) return "tsm";
  return name;
}

fs::path folder_of(const fs::path& target) {
  fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

void make_parents(const fs::path& target) {
  fs::path parent = target.parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
}

bool has_nul(const fs::path& p) { return p.native().find('\0') != std::string::npos; }

bool cannot_rename_exclusively(int err) { return err == EINVAL || err == ENOTSUP || err == ENOSYS; }

Status copy_exclusive(const fs::path& from, const fs::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return Error::sys(errno);
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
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
  if (!st) ::unlink(to.c_str());
  return st;
}

}  // namespace

Result<AtomicWriter> AtomicWriter::begin(const fs::path& target) {
  make_parents(target);
  std::uint64_t n = atomic_write_counter.fetch_add(1);
  fs::path tmp = folder_of(target) / fill("{}.{}.{}.tmp", name_part(target), ::getpid(), n);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Error::sys(errno);
  return AtomicWriter(target, std::move(tmp), std::move(fd));
}

AtomicWriter::AtomicWriter(fs::path target, fs::path tmp, Fd fd)
    : target_(std::move(target)), tmp_(std::move(tmp)), fd_(std::move(fd)) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)), tmp_(std::exchange(other.tmp_, {})), fd_(std::move(other.fd_)) {}

AtomicWriter::~AtomicWriter() {
  fd_.reset();
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

Status AtomicWriter::append(std::string_view bytes) {
  if (tmp_.empty()) return Error::sys(EBADF);
  Status st = write_all(fd_.get(), bytes);
  if (!st) {
    fd_.reset();
    ::unlink(std::exchange(tmp_, {}).c_str());
  }
  return st;
}

Status AtomicWriter::commit(bool durable) {
  if (tmp_.empty()) return Error::sys(EBADF);
  const fs::path tmp = std::exchange(tmp_, {});
  Status st;
  if (durable && platform::full_fsync(fd_.get()) != 0) st = Error::sys(errno);
  if (Status closed = close_checked(fd_); !closed && st) st = std::move(closed);
  if (st && ::rename(tmp.c_str(), target_.c_str()) != 0) st = Error::sys(errno);
  if (!st) {
    ::unlink(tmp.c_str());
    return st;
  }
  if (durable && platform::fsync_dir(folder_of(target_).c_str()) != 0) return Error::sys(errno);
  return {};
}

Status atomic_write(const fs::path& target, std::string_view bytes) {
  Result<AtomicWriter> writer = AtomicWriter::begin(target);
  if (!writer) return std::move(writer).error();
  if (Status st = writer->append(bytes); !st) return st;
  return writer->commit();
}

Status atomic_write_durable(const fs::path& target, std::string_view bytes) {
  Result<AtomicWriter> writer = AtomicWriter::begin(target);
  if (!writer) return std::move(writer).error();
  if (Status st = writer->append(bytes); !st) return st;
  return writer->commit(true);
}

void remove_orphaned_temps(const fs::path& target) {
  const std::string prefix = name_part(target) + ".";
  auto digits = [](std::string_view t) { return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == t.npos; };
  std::vector<fs::path> doomed;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_of(target), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    // What is between is "<pid>.<n>".
    const std::string_view rest = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = rest.find('.');
    if (dot == rest.npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1))) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
    // Pid 0 would probe our own process group; a live process may still be writing.
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    doomed.push_back(entry.path());
  }
  for (const fs::path& p : doomed) ::unlink(p.c_str());
}

Result<bool> replace_if(const fs::path& target, std::string_view bytes,
                        const std::function<bool(const fs::path&)>& expected) {
  std::uint64_t n = atomic_write_counter.fetch_add(1);
  fs::path tmp = folder_of(target) / fill("{}.{}.{}.tmp", name_part(target), ::getpid(), n);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) return Error::sys(errno);
  Status st = write_all(fd.get(), bytes);
  if (st && platform::full_fsync(fd.get()) != 0) st = Error::sys(errno);
  if (Status closed = close_checked(fd); !closed && st) st = std::move(closed);
  if (st && platform::rename_exchange(tmp.c_str(), target.c_str()) != 0) st = Error::sys(errno);
  if (!st) {
    ::unlink(tmp.c_str());
    return std::move(st).error();
  }
  // `tmp` now names the file that was replaced.
  const bool replaced = expected(tmp);
  if (!replaced && platform::rename_exchange(tmp.c_str(), target.c_str()) != 0) {
    // The old file cannot go back; it stays beside under the temporary name rather than be lost.
    return Error::sys(errno);
  }
  // What `tmp` names now is ours (replaced: the checked old file; refused: our new one), unless a
  // writer renamed its own file over `target` between the two exchanges; theirs then stays beside.
  if (Result<std::string> left = read_whole(tmp); replaced || (left && *left == bytes)) ::unlink(tmp.c_str());
  if (platform::fsync_dir(folder_of(target).c_str()) != 0) return Error::sys(errno);
  return replaced;
}

Status create_new(const fs::path& target, std::string_view bytes) {
  make_parents(target);
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::uint64_t n = create_new_counter.fetch_add(1);
    fs::path tmp = folder_of(target) / fill("{}.tmp.{}.{}", name_part(target), ::getpid(), n);
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return Error::sys(errno);
    }
    Status st = write_all(fd.get(), bytes);
    if (st && platform::full_fsync(fd.get()) != 0) st = Error::sys(errno);
    fd.reset();
    if (!st) {
      ::unlink(tmp.c_str());
      return st;
    }
    st = publish_no_clobber(tmp, target);
    ::unlink(tmp.c_str());
    return st;
  }
  return Error::msg("临时文件序号重试耗尽（64 次）");
}

Status publish_no_clobber(const fs::path& tmp, const fs::path& target) {
  Status st = rename_no_clobber(tmp, target);
  if (st || !cannot_rename_exclusively(st.error().errnum())) return st;
  if (platform::hard_link(tmp.c_str(), target.c_str()) == 0) return {};
  int err = errno;
  if (!cannot_rename_exclusively(err) && err != EPERM) return Error::sys(err);
  return copy_exclusive(tmp, target);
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
  Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return Error::sys(errno);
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

Result<std::string> read_whole(const fs::path& path, int extra_flags) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags));
  if (!fd.valid()) return Error::sys(errno);
  return read_fd(fd.get());
}

Result<std::string> read_text(const fs::path& path) {
  Result<std::string> out = read_whole(path);
  if (out && !utf8::is_valid(*out)) return Error::msg(utf8::kNotUtf8);
  return out;
}

std::string shown_path(const fs::path& path) { return utf8::lossy(path.string()); }

bool exists_nofollow(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

std::uint64_t peek_create_new_counter() { return create_new_counter.load(); }

}  // namespace tessomar_common
