/*
 * Copies, compares and deletes whole folder trees for a library move. Copying and deleting recurse
 * over directory descriptors, while listing and comparing go by path through std::filesystem.
 * collect gathers files, rel_sizes sorts them, verify_copy compares two such lists and
 * verify_content adds hashes; remove_old_copy renames an original aside only after verify_content
 * has passed. The path tests work on whole components of a resolved or lexical form. No state is
 * kept between calls, and a copy or deletion that fails midway leaves its partial result on disk
 * for the caller to clear.
 */
#include "workspace/migrate_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "common/fd.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/ident.h"
#include "common/utf8.h"
#include "platform/fs.h"

namespace tessomar_workspace::migrate_fs {

using tessomar_common::Error;
using tessomar_common::Fd;
using tessomar_common::fill;

namespace {

Error sys(const std::error_code& ec) { return Error::sys(ec.value()); }

using tessomar_common::shown_path;

// The canonical form when the path resolves, else the lexical normal form.
fs::path comparable(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? lexical_normalize(p) : c;
}

// Compares whole names, so "/a/bc" is not under "/a/b" although its text begins that way. A path
// counts as starting with itself, and an empty prefix matches everything.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto pi = path.begin();
  for (auto it = prefix.begin(); it != prefix.end(); ++it, ++pi) {
    if (it->empty() && std::next(it) == prefix.end()) return true;  // a trailing separator
    if (pi == path.end() || *pi != *it) return false;
  }
  return true;
}

bool components_equal(const fs::path& a, const fs::path& b) {
  auto ai = a.begin(), bi = b.begin();
  for (; ai != a.end() && bi != b.end(); ++ai, ++bi) {
    if (*ai != *bi) return false;
  }
  return ai == a.end() && bi == b.end();
}

// Orders by component rather than by plain text: "a/x" comes before "a-b/x" because "a" is less
// than "a-b", while as text '-' would sort before '/'.
bool path_less(const fs::path& a, const fs::path& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

// The names in the open folder (without "." and ".."), in the order the file system lists them.
Result<std::vector<std::string>> names_in(int dirfd) {
  // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
  // `dirfd` stays open. A duplicate shares its read position with the original, which is why the
  // stream is rewound before reading.
  Fd own(::dup(dirfd));
  if (!own.valid()) return Error::sys(errno);
  DIR* d = ::fdopendir(own.get());
  if (!d) return Error::sys(errno);
  // The stream owns the descriptor from here on; without the release it would be closed twice.
  own.release();
  ::rewinddir(d);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // zeroed before each call.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  // Saved first because closedir may overwrite errno.
  int err = errno;
  ::closedir(d);
  if (err) return Error::sys(err);
  return names;
}

// Every walk below goes through descriptors of folders opened without following links, so a
// folder swapped for a link while we work cannot lead the copy or the deletion elsewhere.
Status clear_dir(int dirfd) {
  // The names are read in full before anything is deleted, so removals cannot disturb a listing in
  // progress.
  Result<std::vector<std::string>> names = names_in(dirfd);
  if (!names) return std::move(names).error();
  for (const std::string& name : *names) {
    struct stat st{};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished in the meantime counts as removed, here and in the unlink calls
      // below.
      if (errno == ENOENT) continue;
      return Error::sys(errno);
    }
    // The status is that of the entry itself, so a link to a folder takes the other branch and
    // only the link is unlinked.
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) return Error::sys(errno);
      Status inner = clear_dir(sub.get());
      if (!inner) return inner;
      if (platform::unlink_at(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return Error::sys(errno);
    } else if (platform::unlink_at(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return Error::sys(errno);
    }
  }
  return {};
}

// Copies one file's bytes and permission bits, replacing a file of that name in `dst_dir`.
Status copy_file_at(int src_dir, int dst_dir, const std::string& name, mode_t mode) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer. O_NOFOLLOW makes it fail if
  // the name has become a link since it was examined.
  Fd in(::openat(src_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return Error::sys(errno);
  // Created readable by the owner alone; the source's bits are set only after all bytes are
  // written.
  Fd out(::openat(dst_dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return Error::sys(errno);
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::sys(errno);
    if (n == 0) break;
    if (Status st = tessomar_common::write_all(out.get(), std::string_view(buf, static_cast<std::size_t>(n))); !st)
      return st;
  }
  // Set explicitly because the umask would trim a mode passed to openat. The mask drops the file
  // type: 0100644 becomes 0644.
  if (::fchmod(out.get(), mode & 07777) != 0) return Error::sys(errno);
  return tessomar_common::close_checked(out);
}

Result<CopyOutcome> copy_into(int src_dir, int dst_dir, const fs::path& src_path, const CancelTest& cancel) {
  Result<std::vector<std::string>> names = names_in(src_dir);
  if (!names) return std::move(names).error();
  for (const std::string& name : *names) {
    // An empty function means the copy cannot be cancelled; calling one would throw.
    if (cancel && cancel()) return CopyOutcome{true};
    struct stat st{};
    if (::fstatat(src_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Error::sys(errno);
    fs::path from = src_path / name;
    if (S_ISDIR(st.st_mode)) {
      // An existing name is accepted so that a copy can go into a partly filled folder; if it is
      // not a folder, the O_DIRECTORY open below fails. New folders get 0777 less the umask, not
      // the source's bits.
      if (::mkdirat(dst_dir, name.c_str(), 0777) != 0 && errno != EEXIST) return Error::sys(errno);
      Fd sub_src(::openat(src_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub_src.valid()) return Error::sys(errno);
      Fd sub_dst(::openat(dst_dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub_dst.valid()) return Error::sys(errno);
      Result<CopyOutcome> inner = copy_into(sub_src.get(), sub_dst.get(), from, cancel);
      // Both an error and a cancellation end every level of the recursion at once.
      if (!inner || inner->cancelled) return inner;
    } else if (S_ISLNK(st.st_mode)) {
      return Error::msg(fill("项目内含符号链接，拒绝迁移（请手动处理）：{}", shown_path(from)));
    } else {
      Status copied = copy_file_at(src_dir, dst_dir, name, st.st_mode);
      if (!copied) return std::move(copied).error().wrap(fill("拷贝文件失败：{}", shown_path(from)));
    }
  }
  return CopyOutcome{false};
}

}  // namespace

// Only these two top folders may themselves be reached through a link; everything below them is
// opened with O_NOFOLLOW. `dst` must already exist.
Result<CopyOutcome> copy_dir_contents(const fs::path& src, const fs::path& dst, const CancelTest& cancel) {
  Fd from(::open(src.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!from.valid()) return Error::sys(errno);
  Fd to(::open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!to.valid()) return Error::sys(errno);
  return copy_into(from.get(), to.get(), src, cancel);
}

// `base` stays the same through the recursion while `dir` descends, so with base "/p" the file
// "/p/a/b.txt" is listed as "a/b.txt". On an error `out` may already hold some entries.
Status collect(const fs::path& base, const fs::path& dir, FileList& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return sys(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    fs::file_status st = it->symlink_status(ec);
    if (ec) return sys(ec);
    const fs::path& p = it->path();
    if (fs::is_directory(st)) {
      Status inner = collect(base, p, out);
      if (!inner) return inner;
    } else if (fs::is_symlink(st)) {
      return Error::msg(fill("目录含符号链接：{}", shown_path(p)));
    } else {
      if (!starts_with_components(p, base)) return Error::msg(fill("路径不在根下：{}", shown_path(p)));
      std::uintmax_t size = it->file_size(ec);
      if (ec) return sys(ec);
      out.emplace_back(p.lexically_relative(base), static_cast<std::uint64_t>(size));
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
  // finished; this test catches that case.
  if (ec) return sys(ec);
  return {};
}

Result<FileList> rel_sizes(const fs::path& dir) {
  FileList list;
  Status st = collect(dir, dir, list);
  if (!st) return std::move(st).error();
  // Folders are listed in no fixed order, and verify_copy compares entries pairwise, so both lists
  // need the same ordering.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (path_less(a.first, b.first)) return true;
    if (path_less(b.first, a.first)) return false;
    return a.second < b.second;
  });
  return list;
}

Status verify_copy(const fs::path& src, const fs::path& copy) {
  Result<FileList> a = rel_sizes(src);
  if (!a) return std::move(a).error();
  Result<FileList> b = rel_sizes(copy);
  if (!b) return std::move(b).error();
  // The counts are compared first because std::equal gets no end for the second list and would
  // read past a shorter one.
  bool same = a->size() == b->size() &&
              std::equal(a->begin(), a->end(), b->begin(), [](const auto& x, const auto& y) {
                return components_equal(x.first, y.first) && x.second == y.second;
              });
  if (!same) return Error::msg("源与目标文件集不一致（缺失 / 多余 / 大小不符）");
  return {};
}

Status verify_content(const fs::path& src, const fs::path& copy) {
  Status sizes = verify_copy(src, copy);
  if (!sizes) return sizes;
  // One list serves both sides, since verify_copy has just found the same relative files in each.
  // Hashing stops at the first difference.
  Result<FileList> files = rel_sizes(src);
  if (!files) return std::move(files).error();
  for (const auto& [rel, size] : *files) {
    Result<std::string> a = tessomar_common::sha256_file(src / rel);
    if (!a) return std::move(a).error().wrap(fill("读不了源文件：{}", shown_path(src / rel)));
    Result<std::string> b = tessomar_common::sha256_file(copy / rel);
    if (!b) return std::move(b).error().wrap(fill("读不了副本文件：{}", shown_path(copy / rel)));
    if (*a != *b) return Error::msg(fill("源与目标内容不一致：{}", shown_path(rel)));
  }
  return {};
}

Status remove_old_copy(const fs::path& old_root, const fs::path& copy) {
  // A sibling folder, so the rename stays within one parent: "/lib/book" goes to
  // "/lib/.tessomar-removing-book".
  const fs::path aside = old_root.parent_path() / (".tessomar-removing-" + old_root.filename().string());
  // When the original is already gone, only the leftover of an earlier removal is cleared.
  if (tessomar_common::exists_nofollow(old_root)) {
    if (!tessomar_common::exists_nofollow(old_root / ".tessomar" / "project.yaml"))
      return Error::msg(fill("源已非项目目录，跳过删除：{}", shown_path(old_root)));
    Status same = verify_content(old_root, copy);
    if (!same) return same;
    (void)remove_tree(aside);
    std::error_code ec;
    // An earlier leftover at `aside` has to be cleared before this, because a folder cannot be
    // renamed onto one that is not empty.
    fs::rename(old_root, aside, ec);
    if (ec) return sys(ec).wrap(fill("删除旧副本失败：{}", shown_path(old_root)));
  }
  Status removed = remove_tree(aside);
  if (!removed) return std::move(removed).error().wrap(fill("删除旧副本失败：{}", shown_path(old_root)));
  return {};
}

std::string canonical_key(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  return shown_path(ec ? path : c);
}

fs::path canon_for_compare(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (!ec) return c;
  fs::path abs = path;
  if (abs.is_relative()) {
    // Without the working folder in front, a relative path could run out of parents before an
    // existing one is found.
    fs::path cwd = fs::current_path(ec);
    if (!ec) abs = cwd / path;
  }
  std::vector<fs::path> names;
  fs::path cur = abs;
  // Climbs until a parent resolves. If "/data" links to "/mnt/d" and "/data/new" does not exist,
  // "/data/new/lib" collects "lib" and "new", then gives "/mnt/d/new/lib".
  while (cur.has_parent_path() && cur.has_filename() && cur.parent_path() != cur) {
    fs::path name = cur.filename();
    // A ".." cannot be carried over as a plain name, so such a path falls back to the lexical
    // form.
    if (name == "..") break;
    names.push_back(name);
    cur = cur.parent_path();
    fs::path parent = fs::canonical(cur, ec);
    if (!ec) {
      // The names were collected innermost first, so they are appended in reverse.
      for (auto it = names.rbegin(); it != names.rend(); ++it) parent /= *it;
      return parent;
    }
  }
  return lexical_normalize(abs);
}

fs::path lexical_normalize(const fs::path& path) {
  fs::path out;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // With nothing left to remove, ".." is kept: "a/../../c" passes through "a", "" and "..",
      // and ends as "../c". Directly below the root it also stays, as in "/..".
      bool only_root = out.empty() || out == out.root_path();
      bool last_is_dotdot = !out.empty() && out.filename() == "..";
      if (only_root || last_is_dotdot) {
        out /= part;
      } else {
        out = out.parent_path();
      }
      continue;
    }
    out /= part;
  }
  return out;
}

bool same_dir(const fs::path& a, const fs::path& b) { return components_equal(comparable(a), comparable(b)); }

bool is_within(const fs::path& path, const fs::path& folder) {
  return starts_with_components(comparable(path), comparable(folder));
}

Status remove_tree(const fs::path& path) {
  struct stat st{};
  // A missing path is a success, so callers can use this to clear leftovers without testing first.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Status() : Status(Error::sys(errno));
  // A plain file or a link is unlinked directly; the move relies on this to delete its list of
  // pending removals.
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? Status() : Status(Error::sys(errno));
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return Error::sys(errno);
  Status cleared = clear_dir(dir.get());
  if (!cleared) return cleared;
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return Error::sys(errno);
  return {};
}

}  // namespace tessomar_workspace::migrate_fs
