/*
 * Replaces the installed folder with the build in an archive. install takes the lock, unpacks into
 * a temporary folder beside the root, picks the folder that holds a whole build, moves it to the
 * `.new` name and has swap_paths trade it with the root. Entries are judged by name before they
 * are written, and links once more on disk after the last entry, since only then can a chain of
 * them be followed. Failures travel back as Fallible values, and the temporary folder goes with
 * its WorkFolder on return.
 */
#include "desktop/update/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/fd.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/failures.h"
#include "platform/fs.h"

namespace tessomar_desktop::updater {

namespace fs = std::filesystem;

namespace {

// A relative path of plain names: not empty, not absolute, no `..`.
bool plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // Whole components are compared, so `a..b` passes while `a/../b` is refused, although it would
  // stay inside.
  for (const fs::path& part : fs::path(path)) {
    if (part == "..") return false;
  }
  return true;
}

// Whether the link at `link` (relative to the tree) pointing at `target` stays in the tree when read
// by its names alone.
bool link_stays_inside(std::string_view link, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  int depth = 0;
  // A symlink's target is read from the link's own folder, so the count starts at that folder's
  // depth. For `app/lib/x` it starts at 2: `../../y` goes 1, 0, 1 and passes, `../../../y` reaches
  // -1 and is refused.
  const fs::path where = fs::path(link).parent_path();
  for (const fs::path& part : where) {
    if (part != "." && !part.empty()) ++depth;
  }
  for (const fs::path& part : fs::path(target)) {
    if (part == "..") {
      // Tested at each step, so a target that climbs out and comes back in by name is refused too.
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

// Compares component by component, so `/w/app2` is not under `/w/app`, as a text prefix would have
// it; a path equal to the root counts as under it. Both must be canonical already, since no link
// or `..` is resolved here.
bool is_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};
struct DiskWriter {
  archive* a = archive_write_disk_new();
  ~DiskWriter() { archive_write_free(a); }
};

// Links read one at a time can still lead out together (one through another); with everything on
// disk, each link is resolved for real.
Fallible<void> check_links(const fs::path& tree) {
  std::error_code ec;
  fs::recursive_directory_iterator it(tree, fs::directory_options::none, ec);
  if (ec) return fail(FailureKind::unreadable, "update.err_mount", errno_text(ec.value()));
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return fail(FailureKind::unreadable, "update.err_mount", errno_text(ec.value()));
    if (!it->is_symlink(ec)) continue;
    // The result can be compared with `tree` only because extract_archive passes a canonical path.
    const fs::path resolved = fs::weakly_canonical(it->path(), ec);
    if (ec || !is_under(resolved, tree)) {
      return fail(FailureKind::not_trusted, "update.err_unsafe_entry", fs::relative(it->path(), tree, ec).string());
    }
  }
  return {};
}

// The first folder of `work` (not a link) that holds the marker and both programs.
std::optional<fs::path> find_build(const fs::path& work) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(work, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->symlink_status(ec).type() == fs::file_type::directory) folders.push_back(it->path());
  }
  for (const fs::path& folder : folders) {
    bool complete = true;
    for (std::string_view name : {kInstallMarker, kProgramName, kCompanionName}) {
      // symlink_status looks at the name itself, so a link standing in for the marker or a program
      // does not count. install relies on this when it calls chmod, which follows links.
      complete = complete && fs::symlink_status(folder / name, ec).type() == fs::file_type::regular;
    }
    if (complete) return folder;
  }
  return std::nullopt;
}

// The private folder the archive is unpacked into; removed with everything in it on every way out.
struct WorkFolder {
  fs::path path;
  // After a successful install the build has been renamed out, so this deletes just what is left
  // around it. Errors are dropped: a leftover folder does not change the outcome.
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

int plain_rename(const char* from, const char* to) { return ::rename(from, to); }

// A statvfs call that fails counts as writable, which leaves it to the later steps to report what
// is wrong.
bool volume_read_only(const fs::path& path) {
  struct statvfs info {};
  return ::statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

// Trailing slashes are dropped first: `/opt/app/` has no last component and would give
// `/opt/app/.new`, inside the folder. With the slash dropped, `.new` gives `/opt/app.new`, beside
// it.
fs::path sibling_with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path base = path;
  while (!base.empty() && !base.has_filename() && base != base.root_path()) base = base.parent_path();
  return base.parent_path() / (base.filename().string() + std::string(suffix));
}

// A lookup error reads as no install, and so does a marker that is a link.
std::optional<fs::path> install_root_of(const fs::path& program) {
  std::error_code ec;
  const fs::path dir = program.parent_path();
  if (fs::symlink_status(dir / kInstallMarker, ec).type() == fs::file_type::regular) return dir;
  return std::nullopt;
}

Fallible<std::optional<fs::path>> locate_install_root() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(FailureKind::failed, "update.err_locate_exe", errno_text(ec.value()));
  return install_root_of(exe);
}

Fallible<void> extract_archive(const fs::path& archive_path, const fs::path& into_given) {
  std::error_code ec;
  // Written entries are checked against links on every component of their path; the folder's own
  // path must therefore hold none.
  const fs::path into = fs::canonical(into_given, ec);
  if (ec) return fail(FailureKind::unreadable, "update.err_mount", errno_text(ec.value()));
  ArchiveReader reader;
  archive_read_support_filter_all(reader.a);
  archive_read_support_format_tar(reader.a);
  if (archive_read_open_filename(reader.a, archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail(FailureKind::unreadable, "update.err_mount", archive_error_string(reader.a));
  }
  DiskWriter writer;
  // EXTRACT_PERM applies an entry's mode without the umask, so the masking below decides what
  // reaches the disk. NO_OVERWRITE keeps a repeated name from replacing a file already unpacked.
  // libarchive's flag against absolute paths is not set, because the names handed to the writer
  // are made absolute below.
  archive_write_disk_set_options(writer.a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) break;
    // Codes below ARCHIVE_WARN are failures; a mere warning still leaves a usable entry, so it
    // passes here and in the calls below.
    if (r < ARCHIVE_WARN) return fail(FailureKind::unreadable, "update.err_mount", archive_error_string(reader.a));
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    if (!plain_relative(name)) return fail(FailureKind::not_trusted, "update.err_unsafe_entry", name);
    const char* hardlink = archive_entry_hardlink(entry);
    const char* symlink = archive_entry_symlink(entry);
    const mode_t type = archive_entry_filetype(entry);
    // A hard link is known by its target and not by its type, so it is tested first. That target
    // is named from the top of the archive, not from the link's folder, hence plain_relative and
    // not link_stays_inside.
    if (hardlink != nullptr) {
      if (!plain_relative(hardlink)) return fail(FailureKind::not_trusted, "update.err_unsafe_entry", name);
      // A relative target would be looked up from the process's working directory.
      archive_entry_set_hardlink(entry, (into / hardlink).c_str());
    } else if (type == AE_IFLNK) {
      if (symlink == nullptr || !link_stays_inside(name, symlink)) {
        return fail(FailureKind::not_trusted, "update.err_unsafe_entry", name);
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(FailureKind::not_trusted, "update.err_unsafe_entry", name);
    }
    // No set-id or sticky bits come from a download.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_pathname(entry, (into / name).c_str());
    if (archive_write_header(writer.a, entry) < ARCHIVE_WARN) {
      return fail(FailureKind::not_written, "update.err_mount", archive_error_string(writer.a));
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int d = archive_read_data_block(reader.a, &block, &size, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d < ARCHIVE_WARN) return fail(FailureKind::unreadable, "update.err_mount", archive_error_string(reader.a));
      // Each block carries its own offset, so holes in a sparse file are kept.
      if (archive_write_data_block(writer.a, block, size, offset) < ARCHIVE_WARN) {
        return fail(FailureKind::not_written, "update.err_mount", archive_error_string(writer.a));
      }
    }
    if (archive_write_finish_entry(writer.a) < ARCHIVE_WARN) {
      return fail(FailureKind::not_written, "update.err_mount", archive_error_string(writer.a));
    }
  }
  // Closing applies the folder modes and times that libarchive puts off until the contents are
  // written, so it has to succeed before the tree is checked.
  if (archive_write_close(writer.a) != ARCHIVE_OK) {
    return fail(FailureKind::not_written, "update.err_mount", archive_error_string(writer.a));
  }
  return check_links(into);
}

Fallible<void> swap_paths(const fs::path& root, const fs::path& staged, const InstallHooks& hooks) {
  const auto exchange = hooks.exchange ? hooks.exchange : platform::rename_exchange;
  const auto rename = hooks.rename ? hooks.rename : plain_rename;
  // Any failure of the exchange leads to the fallback, not just a file system without it. Between
  // the fallback's first two renames nothing stands at `root`.
  if (exchange(root.c_str(), staged.c_str()) == 0) return {};
  const fs::path bak = sibling_with_suffix(root, ".bak");
  std::error_code ec;
  // A rename cannot replace a folder that has contents, so an old `.bak` has to go first; if it
  // cannot be removed, the rename below reports the failure.
  fs::remove_all(bak, ec);
  if (rename(root.c_str(), bak.c_str()) != 0) return Failure::of(FailureKind::not_written, errno_text(errno));
  // From here the new build is in place, so the old one's move to `staged` no longer decides the
  // result; if that fails, the old build stays at `.bak`.
  if (rename(staged.c_str(), root.c_str()) == 0) {
    (void)rename(bak.c_str(), staged.c_str());
    return {};
  }
  // Taken before the next rename, which can overwrite errno.
  Failure failure = Failure::of(FailureKind::not_written, errno_text(errno));
  if (rename(bak.c_str(), root.c_str()) != 0) (void)rename(bak.c_str(), sibling_with_suffix(root, ".recovery").c_str());
  return failure;
}

// The root is not touched until the swap, so a failure in an earlier step leaves the installed
// build as it was.
Fallible<fs::path> install(const fs::path& archive, const std::optional<fs::path>& root, const fs::path& lock_file,
                           const InstallHooks& hooks) {
  if (!root) return fail(FailureKind::failed, "update.err_not_in_app");
  const fs::path parent = root->parent_path();
  if (hooks.read_only ? hooks.read_only(parent) : volume_read_only(parent)) {
    return fail(FailureKind::failed, "update.err_on_dmg");
  }
  const tessomar_common::Fd lock(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return fail(FailureKind::not_written, "update.err_lock", errno_text(errno));
  // The lock belongs to the open descriptor and ends with the process at the latest, so a lock
  // file left on disk blocks nobody. LOCK_NB makes a second installer fail at once instead of
  // waiting.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return fail(FailureKind::failed, "update.err_install_busy");
  // Beside the root, so that the build moves into place by renames within one volume.
  std::string name = ".";
  name += root->filename().string();
  name += ".update-XXXXXX";
  std::string pattern = (parent / name).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return fail(FailureKind::not_written, "update.err_mount_dir", errno_text(errno));
  }
  // mkdtemp has written the real name into `pattern` by now. Declared after the lock, `work` is
  // destroyed before it, so the clean-up still runs under the lock.
  WorkFolder work{pattern};
  if (Fallible<void> extracted = extract_archive(archive, work.path); !extracted) return std::move(extracted).error();
  const std::optional<fs::path> build = find_build(work.path);
  if (!build) return fail(FailureKind::unreadable, "update.err_no_app_in_dmg");
  for (std::string_view program : {kProgramName, kCompanionName}) {
    if (::chmod((*build / program).c_str(), 0755) != 0) {
      return fail(FailureKind::not_written, "update.err_copy", errno_text(errno));
    }
  }
  const fs::path staged = sibling_with_suffix(*root, ".new");
  std::error_code ec;
  // An earlier build may still be here, or a new one whose swap failed; the rename below could not
  // replace a folder with contents.
  if (fs::symlink_status(staged, ec).type() != fs::file_type::not_found) {
    fs::remove_all(staged, ec);
    if (ec) return fail(FailureKind::not_written, "update.err_clean_staged", errno_text(ec.value()));
  }
  fs::rename(*build, staged, ec);
  if (ec) return fail(FailureKind::not_written, "update.err_copy", errno_text(ec.value()));
  if (Fallible<void> swapped = swap_paths(*root, staged, hooks); !swapped) {
    return fail(FailureKind::not_written, "update.err_swap", swapped.error().message);
  }
  return *root;
}

// Meant for a process started from `root`: one that was running during the swap has its own
// program at `.new`. A missing folder is no error, and other errors are ignored.
void remove_previous_build(const fs::path& root) {
  std::error_code ec;
  fs::remove_all(sibling_with_suffix(root, ".new"), ec);
}

}  // namespace tessomar_desktop::updater
