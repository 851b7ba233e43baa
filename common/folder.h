#pragma once
// A folder in a place others write (a project, the cloud folder, the relay), held open so that
// everything done in it lands in this very folder. Only the folder a caller starts from is looked
// up by its path, links and all: the project's root the author opened, the relay or cloud folder
// the settings name. Every folder below it is opened one folder at a time without following a link
// (O_NOFOLLOW | O_DIRECTORY), and created there only after it was found missing, so that a
// folder someone replaced with a link can never carry a read, a write or a new file elsewhere.
// Files are read through read_bounded, written through AtomicWriter in the open folder that holds
// them (whose path is never named again), and locks taken through lock_exclusive_at; none of them
// follows a link at the file's own name. This is the one way the application writes into a place
// others write: a folder swapped for a link at any moment either fails the write (ELOOP or ENOTDIR
// under ErrorKind::not_regular) or the file lands in the folder that was opened.
//
// A `rel` is a "/"-separated path below the folder; a `name` is a single name. An empty, "." or
// ".." piece, or a name with "/" or NUL, is EINVAL.
// Errors are the system's, or those of the calls named; a link or anything else that is no folder
// where a folder belongs keeps its ELOOP or ENOTDIR under ErrorKind::not_regular.
// A Folder is used by one thread at a time; several may be open on the same folder.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fd.h"
#include "common/file_bounds.h"
#include "common/fs.h"
#include "common/result.h"

namespace tessomar_common {

class Folder {
 public:
  // The folder at `path`, as the path names it (links followed).
  static Result<Folder> open(const fs::path& path);
  // The same, creating it first with whichever folders above it are missing, each with `mode`
  // (less the umask).
  static Result<Folder> make(const fs::path& path, mode_t mode = 0777);
  // The folder at `path` reached from the top ("/", or the working folder for a relative path)
  // one folder at a time without following a link, the missing ones made with `mode`: for a
  // folder the author names anywhere, which may lie inside a place others write (an export folder
  // inside a project). A link on the way is refused as open_below refuses it; a path inside the
  // author's home ($HOME) is walked from the home, which links may lead to.
  static Result<Folder> make_unlinked(const fs::path& path, mode_t mode = 0777);

  // The folder `rel` below this one ("/"-separated; empty for this one), opened without following
  // a link; make_below creates the folders that are missing, each with `mode`.
  Result<Folder> open_below(std::string_view rel) const;
  Result<Folder> make_below(std::string_view rel, mode_t mode = 0777) const;

  // The file `name` read as read_bounded reads it.
  Result<std::string> read(std::string_view name, FileBound bound) const;
  // The folder that holds the file `rel` (this one for a single name), opened as open_below opens
  // it, with `name` set to the file's own name; with `make`, missing folders are made on the way.
  Result<Folder> holding(std::string_view rel, bool make, std::string& name) const;
  // A writer of the file `rel`, in the folder that holds it (missing folders made).
  Result<AtomicWriter> begin_write(std::string_view rel) const;
  // Replaces the file `rel` with `bytes` through AtomicWriter::commit (durably when `durable`),
  // making missing folders.
  Status write(std::string_view rel, std::string_view bytes, bool durable = true) const;
  // Publishes `bytes` as the new file `rel` through AtomicWriter::commit_new: EEXIST when anything
  // is there. Missing folders are made.
  Status create_new(std::string_view rel, std::string_view bytes) const;
  // Replaces the file `rel` with `bytes` through AtomicWriter::commit_if; `expected` is called with
  // the open folder that holds the file and the name the replaced file has there by then.
  Result<bool> replace_if(std::string_view rel, std::string_view bytes,
                          const std::function<bool(const Folder& dir, const std::string& name)>& expected) const;
  // The exclusive lock on the file `name` (created when missing), as lock_exclusive_at takes it.
  Result<LockHandle> lock(std::string_view name, std::chrono::nanoseconds limit) const;
  // Whether another handle holds the lock on the plain file `name` now; nothing is created, and a
  // link or anything but a plain file there counts as no lock held.
  bool held_elsewhere(std::string_view name) const;
  // Whether anything (a link included) stands at `name`.
  bool has(std::string_view name) const;
  // Removes the file (or link) `rel`, or with `folder` the empty folder; ENOENT when nothing is there.
  Status remove(std::string_view rel, bool folder = false) const;
  // Removes `rel` whatever it is: a folder with everything in it, each folder inside opened without
  // following a link, so that nothing outside is removed whatever is swapped in meanwhile.
  Status remove_all(std::string_view rel) const;
  // The names of the folder's entries (not "." or ".."), in the order the system lists them.
  Result<std::vector<std::string>> names() const;
  // Renames the entry `rel` to `new_rel` below the folder `to` (which may be this one), failing
  // with EEXIST when something is there already. The folders of both are opened as open_below
  // opens them; none is made.
  Status move(std::string_view rel, const Folder& to, std::string_view new_rel) const;
  // Swaps the entries `name` and `other` of this folder in one step; ENOENT unless both exist.
  Status exchange(std::string_view name, std::string_view other) const;
  // A new empty folder in this one, mode 0700, named `prefix` and random characters, which nothing
  // stood at before: a place to fill before it is moved in beside others. `name` is set to its name.
  Result<Folder> make_fresh(std::string_view prefix, std::string& name) const;

  int fd() const { return fd_.get(); }
  // The descriptor, given up to a caller that keeps it alone.
  Fd take_fd() && { return std::move(fd_); }
  // The path the folder was reached by, for messages and for calls that only take a path.
  const fs::path& path() const { return path_; }

 private:
  Folder(Fd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Result<Folder> below(std::string_view rel, bool make, mode_t mode) const;

  Fd fd_;
  fs::path path_;
};

// The exclusive lock on the file `rel` below the folder `root` ("/"-separated), as Folder::lock
// takes it: `root` as its path names it, the folders of `rel` opened without following a link and
// made when missing. For a lock inside a project or another shared folder.
Result<LockHandle> lock_below(const fs::path& root, std::string_view rel, std::chrono::nanoseconds limit);

}  // namespace tessomar_common
