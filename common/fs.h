#pragma once
// Safe writes, exclusive locks, package names and the data root. The companion program works on
// the same folders with the same conventions, so these guarantees hold for both sides:
// - a replaced file never holds a mixture or a part of two versions;
// - a file created once never overwrites an existing one, and a user's file is moved only by a
//   rename that refuses to replace (EEXIST tells the caller to pick another name);
// - a cross-process lock is an exclusive flock on a lock file, held as long as its handle lives.
// All functions are safe to call from any thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/fd.h"
#include "common/file_bounds.h"
#include "common/result.h"

namespace tessomar_common {

class Folder;

namespace fs = std::filesystem;

// The lock held by `lock_exclusive`; dropping it releases the lock.
class LockHandle {
 public:
  explicit LockHandle(Fd fd) : fd_(std::move(fd)) {}

 private:
  Fd fd_;
};

// What tells one state of a file from another without reading it: a file replaced or written
// again has another inode, size or change time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of `path` itself (a link is not followed); none when it cannot be had.
std::optional<FileStamp> stamp_of(const fs::path& path);

// Replaces `target` with exactly `bytes` through `<name>.<pid>.<n>.tmp` beside it and one rename,
// as AtomicWriter does it in the target's folder (missing parent folders are created, links
// followed). Only for files in the data root and other folders this user alone writes: a file in a
// project, the cloud folder or the relay is written through Folder (common/folder.h), which never
// names a path below the folder it starts from. Nothing is flushed: use it for records that can
// be rebuilt.
Status atomic_write(const fs::path& target, std::string_view bytes);
// The same for the author's own text: the temporary file is flushed before the rename and the
// folder after it, so a power failure leaves the old or the new text, never an empty file.
Status atomic_write_durable(const fs::path& target, std::string_view bytes);
// The one writer of a file: its bytes go, in order as they are made (a large text is never held
// whole), into `<name>.<pid>.<n>.tmp`, made exclusively without following a link in a folder held
// open, and the file takes its name there by one rename in that same folder only at a commit, so
// whatever happens to the folder's path meanwhile the file lands in the folder that was opened.
// `n` is drawn at random, so whatever anyone put beside the target beforehand is never written
// through. A plain file that is replaced passes its permission bits and, where the process may set
// it, its owner on to the new one; a new file gets the usual mode under the process's umask.
// Until a commit the target is untouched; a writer dropped without a commit, or whose append or
// commit failed, removes its temporary file. One owner at a time, on any thread.
class AtomicWriter {
 public:
  // Creates the temporary file for the file `name` of the open folder `dir`, which is used as it
  // was opened: a folder of a shared place, opened without following a link, is never left for
  // another one. EINVAL for a name that is empty, ".", ".." or holds "/" or NUL.
  static Result<AtomicWriter> begin_in(int dir, std::string name);
  AtomicWriter(AtomicWriter&& other) noexcept;
  AtomicWriter& operator=(AtomicWriter&&) = delete;
  ~AtomicWriter();

  // Adds `bytes` after everything appended before.
  Status append(std::string_view bytes);
  // Gives the file the target's name, replacing what is there; when `durable`, the file is flushed
  // before the rename and the folder after it, so a power failure leaves the old or the new text.
  Status commit(bool durable = false);
  // Publishes the flushed file under the target's name without ever replacing an existing one
  // (EEXIST): an exclusive rename, else a hard link, else an exclusive copy (for volumes that lack
  // the former); the data is flushed first except through the copy.
  Status commit_new();
  // Replaces the target, flushed as a durable commit, but only while the file being replaced passes
  // `expected` (called with the name that file has by then in the same folder): the new file takes
  // the name in one exchange and the old one is checked after it, so no other writer can slip in
  // between the check and the replacement. Answers false when the check fails; the old file is
  // then back under its name. A file that yet another writer put in place meanwhile is never
  // removed. Errors: the write, or the exchange (ENOENT when there is no file at the target).
  Result<bool> commit_if(const std::function<bool(const std::string& old_name)>& expected);

 private:
  AtomicWriter(std::string name, Fd dir, std::string tmp, Fd fd);
  // Flushes the file and closes it; removes the temporary file on failure.
  Status finish(bool durable);

  std::string name_;  // the target's name in `dir_`
  Fd dir_;           // the folder the temporary file was made in, and the target is renamed in
  std::string tmp_;  // the temporary file's name there; empty once committed or given up
  Fd fd_;
  struct stat made_{};  // the temporary file as it was closed, to know it again after an exchange
};
// Removes what atomic writes of `target` left beside it when their process was killed before the
// rename: `<name>.<pid>.<n>.tmp` whose process no longer runs. Only for a record whose half-written
// copies are worthless once their writer is gone.
void remove_orphaned_temps(const fs::path& target);
// The same beside the file `target` (a single name) of the held folder `dir`.
void remove_orphaned_temps(const Folder& dir, std::string_view target);

// Gives the finished file `tmp` the name `target` without replacing an existing target: an
// exclusive rename, else a hard link, else an exclusive copy (for volumes that lack the former).
// Only for folders this user alone writes (a private work folder, the export folder the author
// picked); in a shared place, Folder::create_new.
Status publish_no_clobber(const fs::path& tmp, const fs::path& target);
// The same into the open folder `to` under the single name `name`: for a folder reached through
// Folder (an export folder inside a project), whose path is never named again.
Status publish_no_clobber(const fs::path& tmp, const Folder& to, std::string_view name);
// Renames a file or folder within one volume, failing with EEXIST when `to` exists. Only within
// the data root and other folders this user alone writes; in a shared place, Folder::move.
Status rename_no_clobber(const fs::path& from, const fs::path& to);

// Takes the exclusive lock on `lock_path` (created with its folders when missing), trying every
// 50 ms until `limit` has passed; the first attempt is always made. Blocks the calling thread.
// The lock file itself is never a link or anything but a plain file: what stands there otherwise
// is refused (ErrorKind::not_regular) before anything is created, so a link planted at the name
// creates nothing where it points. The folders above it are taken as they are: for the data root
// and other folders only this user writes; a lock in a shared place goes through Folder::lock.
Result<LockHandle> lock_exclusive(const fs::path& lock_path, std::chrono::nanoseconds limit);
// The same for the lock file `name` of the open folder `dir`; `shown` names it in messages.
Result<LockHandle> lock_exclusive_at(int dir, const char* name, std::chrono::nanoseconds limit, std::string_view shown);

// Whether the file (not a link's target) is a cloud placeholder whose data is not here.
bool is_cloud_placeholder(const fs::path& path);

// "<title>.tsm".
std::string pkg_dir_name(std::string_view title);
// (stem, ".tsm" or ".tessomar"), or (name, "") when the name has no package extension.
std::pair<std::string, std::string> split_pkg_ext(std::string_view name);
std::string strip_pkg_ext(std::string_view name);

// The data root: $TESSOMAR_ROOT when set, else ~/.tessomar.
fs::path root();
// Creates the folder `dir` and whichever folders above it are missing, each with `mode` (less what
// the umask takes); folders that exist are left as they are.
Status make_dirs(const fs::path& dir, mode_t mode);
// Creates the folder `dir` and whichever folders above it are missing, each for the user alone
// (mode 0700, less what the umask takes); folders that exist are left as they are. For what is kept per
// user (the data root and its folders), which other users of the machine must not read.
Status make_private_dirs(const fs::path& dir);
// $HOME, $USERPROFILE, $HOMEDRIVE$HOMEPATH, else ".".
fs::path home_dir();
// The canonical absolute form, or the path unchanged when it cannot be resolved.
fs::path canon_path(const fs::path& path);
// Whether both paths are the same text piece by piece: repeated and trailing separators and "."
// pieces make no difference; ".." is compared as written and nothing is resolved on disk.
bool same_components(const fs::path& a, const fs::path& b);
// Whether both paths name the same folder (same device and inode, else the same canonical text).
bool same_dir(const fs::path& a, const fs::path& b);

// Everything an open descriptor still has to give, read to its end; the descriptor stays open.
Result<std::string> read_fd(int fd);
// The whole file opened with O_RDONLY | O_CLOEXEC | `extra_flags`; the system's error when it
// cannot be opened or read (ENOENT when it is absent). Only for files this program wrote itself
// in a folder only this user writes: a file someone else may have written goes through
// read_bounded.
Result<std::string> read_whole(const fs::path& path, int extra_flags = 0);

// The one way to read a file someone else may have written (in a project, the cloud folder, the
// relay): opened without following a link, without waiting on a pipe (O_NOFOLLOW | O_NONBLOCK |
// O_CLOEXEC), accepted only when it is a plain file, and read to at most `bound` bytes whatever
// its stated size says, so a file that grows while it is read or claims a size it does not hold
// costs no more than the bound. Errors: the system's when it cannot be opened or read (ENOENT when
// it is absent); ErrorKind::not_regular for a link, pipe, device, socket or folder (a link keeps
// its ELOOP); ErrorKind::too_large for a file over the bound, which is not read at all when its
// size says so. Each refusal says what was refused in the author's words.
Result<std::string> read_bounded(const fs::path& path, FileBound bound);
// The same for the file `name` of the open folder `dir`; `shown` names it in messages.
Result<std::string> read_bounded_at(int dir, const char* name, FileBound bound, std::string_view shown);
// The same for a file the caller opened itself (O_NONBLOCK, for a name that may be a pipe).
Result<std::string> read_bounded_fd(int fd, FileBound bound, std::string_view shown);

// The whole file as UTF-8 text, read as read_bounded reads it: its errors, or utf8::kNotUtf8 when
// the bytes are not text.
Result<std::string> read_text(const fs::path& path, FileBound bound);

// The path as text for messages: bytes that are not UTF-8 shown as U+FFFD.
std::string shown_path(const fs::path& path);

// Whether anything (a dangling link included) stands at the path.
bool exists_nofollow(const fs::path& path);

// The folder `rel` below `root` ("/"-separated; empty for `root` itself), opened one piece at a time
// without following a symbolic link below `root`, so that a recorded path cannot be steered out of
// the project by a folder replaced with a link. The system's error when a piece is missing or is no
// folder (ELOOP or ENOTDIR for a link); EINVAL for an empty, "." or ".." piece.
Result<Fd> open_folder_below(const fs::path& root, std::string_view rel);

}  // namespace tessomar_common
