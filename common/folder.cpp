/*
 * Works on files and folders relative to an open directory descriptor, so that a path swapped
 * during an operation cannot lead it elsewhere. Relative paths go through below, which opens one
 * component at a time without following links, and mostly reach it through holding, which splits
 * off the last name. The operation itself then acts on that single name inside the opened folder.
 * Writes are handed to AtomicWriter, and a failed system call comes back as an Error carrying its
 * number.
 */
#include "common/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "common/fill.h"
#include "common/ident.h"
#include "platform/fs.h"

namespace tessomar_common {

namespace {

// Keeps a name from leaving its folder: a slash or ".." would lead the *at calls elsewhere, and a
// NUL would cut the name short once it is passed as a C string.
bool single_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// O_NOFOLLOW refuses a link in the last component, and callers pass one component at a time, so no
// link is followed on the way down.
Fd open_dir_at(int dir, const char* name) {
  return Fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes the entry `name` of the folder `dir`: a folder after everything in it.
int remove_entry_at(int dir, const char* name) {
  struct stat st{};
  // The entry itself is examined, not what it points to: a link to a folder is unlinked like a
  // file and its target is left alone.
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return platform::unlink_at(dir, name, 0) == 0 ? 0 : errno;
  Fd inner = open_dir_at(dir, name);
  if (!inner.valid()) return errno;
  // A second descriptor is opened for the listing because closedir closes the one it was given,
  // while inner is still needed to remove the entries.
  Fd listed(::openat(inner.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
  if (d == nullptr) return errno;
  // The DIR owns the descriptor from here on; without the release it would be closed twice.
  listed.release();
  // Names are gathered before anything is removed, since deleting entries during readdir leaves it
  // unspecified what the listing still shows. It also lets the DIR be closed before going deeper.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  // An entry that has vanished meanwhile (ENOENT) is as good as removed; any other error stops the
  // walk with the earlier entries already gone.
  for (const std::string& n : names)
    if (int err = remove_entry_at(inner.get(), n.c_str()); err != 0 && err != ENOENT) return err;
  return platform::unlink_at(dir, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

Result<Folder> Folder::open(const fs::path& path) {
  // Links in this path are followed, unlike those in the components that below walks.
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Error::sys(errno);
  return Folder(std::move(fd), path);
}

Result<Folder> Folder::make(const fs::path& path, mode_t mode) {
  if (Status made = make_dirs(path, mode); !made) return std::move(made).error();
  return open(path);
}

Result<Folder> Folder::make_unlinked(const fs::path& path, mode_t mode) {
  if (path.empty()) return Error::sys(ENOENT);
  // The author's home is the author's own, whatever links lead to it (a system may keep /home
  // under /var, or the home itself may be a link): a path inside it is walked from the home as
  // opened, and only the folders below it are taken without following a link.
  fs::path top = path.is_absolute() ? fs::path("/") : fs::path(".");
  fs::path rest = path.relative_path();
  const char* home = std::getenv("HOME");
  if (path.is_absolute() && home != nullptr && fs::path(home).is_absolute()) {
    const fs::path home_path = fs::path(home).lexically_normal();
    // Compares whole path components, so "/home/me2" is not inside "/home/me". With that home,
    // "/home/me/books/a" leaves path_at at "books": top becomes "/home/me" and rest "books/a".
    auto [home_end, path_at] = std::mismatch(home_path.begin(), home_path.end(), path.begin(), path.end());
    // "/home/me/" ends in an empty piece, which names the same folder.
    if (home_end == home_path.end() || (std::next(home_end) == home_path.end() && home_end->empty())) {
      top = home_path;
      rest.clear();
      for (; path_at != path.end(); ++path_at) rest /= *path_at;
    }
  }
  Result<Folder> from = open(top);
  if (!from) return from;
  std::string rel;
  for (const fs::path& part : rest) {
    // Empty and "." pieces are dropped because single_name would refuse them. A ".." is kept, and
    // so fails with EINVAL in below.
    if (part.empty() || part == ".") continue;
    if (!rel.empty()) rel += '/';
    rel += part.string();
  }
  Result<Folder> made = from->make_below(rel, mode);
  // below put the path together from top and the parts; the caller's own spelling is restored.
  if (made) made->path_ = path;
  return made;
}

Result<Folder> Folder::below(std::string_view rel, bool make, mode_t mode) const {
  // Starts from a duplicate, so the result owns its descriptor and this Folder keeps its own. An
  // empty rel skips the loop and gives this same folder.
  Fd dir(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return Error::sys(errno);
  fs::path at = path_;
  while (!rel.empty()) {
    // For "a/b" the first round opens "a" and leaves "b". "a/" is accepted as "a", while "/a" and
    // "a//b" produce an empty name and fail with EINVAL.
    const std::size_t slash = rel.find('/');
    const std::string folder_name(rel.substr(0, slash));
    if (!single_name(folder_name)) return Error::sys(EINVAL);
    Fd next = open_dir_at(dir.get(), folder_name.c_str());
    // Made only where nothing stands: a link or file at the name is refused, never replaced.
    if (!next.valid() && errno == ENOENT && make) {
      // EEXIST means someone else made the name since the open failed. The open that follows
      // decides whether it is a real folder, as it refuses a link or file.
      if (::mkdirat(dir.get(), folder_name.c_str(), mode) != 0 && errno != EEXIST) return Error::sys(errno);
      next = open_dir_at(dir.get(), folder_name.c_str());
    }
    if (!next.valid()) {
      const int err = errno;
      // A link, or anything else that is no folder, where a folder belongs.
      if (err == ELOOP || err == ENOTDIR) return Error::sys(err, ErrorKind::not_regular);
      return Error::sys(err);
    }
    // The parent's descriptor is let go once the child is open, so a deep path does not pile up
    // descriptors.
    dir = std::move(next);
    at /= folder_name;
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
  }
  return Folder(std::move(dir), std::move(at));
}

Result<Folder> Folder::open_below(std::string_view rel) const { return below(rel, false, 0); }

Result<Fd> open_folder_below(const fs::path& root, std::string_view rel) {
  Result<Folder> folder = Folder::open(root);
  if (folder) folder = folder->open_below(rel);
  if (!folder) return std::move(folder).error();
  return std::move(*folder).take_fd();
}

Result<Folder> Folder::make_below(std::string_view rel, mode_t mode) const { return below(rel, true, mode); }

Result<std::string> Folder::read(std::string_view name, FileBound bound) const {
  if (!single_name(name)) return Error::sys(EINVAL);
  const std::string file(name);
  return read_bounded_at(fd_.get(), file.c_str(), bound, shown_path(path_ / file));
}

Result<Folder> Folder::holding(std::string_view rel, bool make, std::string& name) const {
  // Splits at the last slash: "a/b/c.md" gives the name "c.md" and the folder "a/b"; a rel without
  // a slash lies in this folder itself. The last component is not opened here.
  const std::size_t slash = rel.rfind('/');
  name = std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
  if (!single_name(name)) return Error::sys(EINVAL);
  return below(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash), make, 0777);
}

Result<AtomicWriter> Folder::begin_write(std::string_view rel) const {
  std::string name;
  // Missing folders on the way are made already here, so they remain even if the write is never
  // committed.
  Result<Folder> dir = holding(rel, true, name);
  if (!dir) return std::move(dir).error();
  return AtomicWriter::begin_in(dir->fd(), std::move(name));
}

Status Folder::write(std::string_view rel, std::string_view bytes, bool durable) const {
  Result<AtomicWriter> writer = begin_write(rel);
  if (!writer) return std::move(writer).error();
  if (Status st = writer->append(bytes); !st) return st;
  return writer->commit(durable);
}

Status Folder::create_new(std::string_view rel, std::string_view bytes) const {
  Result<AtomicWriter> writer = begin_write(rel);
  if (!writer) return std::move(writer).error();
  if (Status st = writer->append(bytes); !st) return st;
  return writer->commit_new();
}

Result<bool> Folder::replace_if(std::string_view rel, std::string_view bytes,
                                const std::function<bool(const Folder& dir, const std::string& name)>& expected) const {
  std::string name;
  // No folder is made: with nothing there to replace, a missing folder is an error.
  Result<Folder> dir = holding(rel, false, name);
  if (!dir) return std::move(dir).error();
  Result<AtomicWriter> writer = AtomicWriter::begin_in(dir->fd(), std::move(name));
  if (!writer) return std::move(writer).error();
  if (Status st = writer->append(bytes); !st) return std::move(st).error();
  // The callback gets the opened folder along with the name, so its check looks into the same
  // folder the writer works in, even if the path has changed since.
  return writer->commit_if([&](const std::string& old_name) { return expected(*dir, old_name); });
}

Result<LockHandle> Folder::lock(std::string_view name, std::chrono::nanoseconds limit) const {
  if (!single_name(name)) return Error::sys(EINVAL);
  const std::string file(name);
  return lock_exclusive_at(fd_.get(), file.c_str(), limit, shown_path(path_ / file));
}

bool Folder::held_elsewhere(std::string_view name) const {
  if (!single_name(name)) return false;
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the fstat after it then
  // turns away whatever is not a regular file.
  Fd fd(::openat(fd_.get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Getting the lock proves nobody held it at that moment; it is dropped again when fd closes on
  // return. The answer can be out of date at once, so a caller that needs the lock must take it.
  // Failures other than EWOULDBLOCK count as not held.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

bool Folder::has(std::string_view name) const {
  if (!single_name(name)) return false;
  struct stat st{};
  // A link counts as present even when its target is missing, and any failure of the call reads as
  // absent.
  return ::fstatat(fd_.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Status Folder::remove(std::string_view rel, bool folder) const {
  std::string name;
  Result<Folder> dir = holding(rel, false, name);
  if (!dir) return std::move(dir).error();
  // AT_REMOVEDIR takes only an empty folder, and without it a folder is refused, so a wrong folder
  // flag gives an error instead of a removal.
  if (platform::unlink_at(dir->fd(), name.c_str(), folder ? AT_REMOVEDIR : 0) != 0) return Error::sys(errno);
  return {};
}

Status Folder::remove_all(std::string_view rel) const {
  std::string name;
  Result<Folder> dir = holding(rel, false, name);
  if (!dir) return std::move(dir).error();
  if (int err = remove_entry_at(dir->fd(), name.c_str()); err != 0) return Error::sys(err);
  return {};
}

Result<std::vector<std::string>> Folder::names() const {
  // A listing of its own: the descriptor's reading position is not shared with this Folder's.
  Fd listed(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listed.valid()) return Error::sys(errno);
  DIR* d = ::fdopendir(listed.get());
  if (d == nullptr) return Error::sys(errno);
  listed.release();
  std::vector<std::string> out;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared first and saved before closedir can change it.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return Error::sys(err);
  return out;
}

Status Folder::move(std::string_view rel, const Folder& to, std::string_view new_rel) const {
  std::string name, new_name;
  Result<Folder> from_dir = holding(rel, false, name);
  if (!from_dir) return std::move(from_dir).error();
  Result<Folder> to_dir = to.holding(new_rel, false, new_name);
  if (!to_dir) return std::move(to_dir).error();
  // Both folders must exist already, as neither holding call makes one. A taken target name is an
  // error instead of being overwritten, and EXDEV reaches the caller, which FileBatch::publish
  // relies on.
  if (platform::rename_noreplace_at(from_dir->fd(), name.c_str(), to_dir->fd(), new_name.c_str()) != 0)
    return Error::sys(errno);
  return {};
}

Status Folder::exchange(std::string_view name, std::string_view other) const {
  if (!single_name(name) || !single_name(other)) return Error::sys(EINVAL);
  // Both names must exist for an exchange; they trade places in one step, so neither is missing in
  // between.
  if (platform::rename_exchange_at(fd_.get(), std::string(name).c_str(), fd_.get(), std::string(other).c_str()) != 0)
    return Error::sys(errno);
  return {};
}

Result<Folder> Folder::make_fresh(std::string_view prefix, std::string& name) const {
  // A name someone made first is tried again under another; a name that cannot be made at all
  // fails the same way each time.
  for (int attempt = 0;; ++attempt) {
    name = std::string(prefix) + uuid_v4().substr(0, 8);
    if (!single_name(name)) return Error::sys(EINVAL);
    if (::mkdirat(fd_.get(), name.c_str(), 0700) == 0) break;
    // Only a taken name is worth another try, and after 17 attempts (0 to 16) that error is
    // returned as well.
    if (errno != EEXIST || attempt == 16) return Error::sys(errno);
  }
  // The new folder is opened by the same walk, so a link put at the name in the meantime is
  // refused.
  return open_below(name);
}

Result<LockHandle> lock_below(const fs::path& root, std::string_view rel, std::chrono::nanoseconds limit) {
  const std::size_t slash = rel.rfind('/');
  Result<Folder> folder = Folder::open(root);
  // Folders leading to the lock file are made if missing: for "a/b/lock" that is "a/b", and the
  // lock is then taken on "lock" inside it.
  if (folder && slash != std::string_view::npos) folder = folder->make_below(rel.substr(0, slash));
  if (!folder) return std::move(folder).error();
  return folder->lock(slash == std::string_view::npos ? rel : rel.substr(slash + 1), limit);
}

}  // namespace tessomar_common
