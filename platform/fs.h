#pragma once
// The file-system part of our Linux layer: exclusive rename and swap, hard links, flushing to
// stable storage, the cloud-placeholder test and whether a file may be read. Calls return 0 or -1
// with errno set, like the system calls they stand for.
//
// Tests may replace single calls through fs_hooks() to force the fallbacks of their callers
// (a volume without exclusive rename or without hard links, an entry that cannot be removed, a
// file that is a cloud placeholder, a file its permission bits keep from being read).
// Hooks are set before the code under test runs and reset after; they are not synchronised.

#include <sys/stat.h>

#include <functional>
#include <string>

namespace platform {

// Renames `from` to `to`, failing with EEXIST when `to` exists (never replaces it).
int rename_noreplace(const char* from, const char* to);
// The same for the entry `from` of the open folder `from_dir` and the name `to` in `to_dir`.
int rename_noreplace_at(int from_dir, const char* from, int to_dir, const char* to);
// Swaps the two names in one step; both must exist.
int rename_exchange(const char* a, const char* b);
// The same for the entry `a` of the open folder `a_dir` and the entry `b` of `b_dir`.
int rename_exchange_at(int a_dir, const char* a, int b_dir, const char* b);
// A hard link `name` in the open folder `to_dir` to the file `target` of `from_dir`, never
// following a link at `target`.
int hard_link_at(int from_dir, const char* target, int to_dir, const char* name);
// Creates the new file `name` in the open folder `dirfd` and opens it for writing, close-on-exec:
// exclusively and without following a link, so that nothing standing there already is opened
// (EEXIST). The descriptor, or -1 with errno set.
int create_at(int dirfd, const char* name, unsigned mode);
// Removes the entry `name` of the open folder `dirfd` (AT_REMOVEDIR in `flags` for a folder).
int unlink_at(int dirfd, const char* name, int flags);
// Flushes the file's data to stable storage, retried while interrupted.
int full_fsync(int fd);
// Flushes a folder's entries (new, removed or renamed names) to stable storage.
int fsync_dir(const char* dir);
// Flushes everything written to the volume that holds `path`: one call in place of a flush per
// file when a step has written many files.
int sync_volume(const char* path);
// The identity of the running system's boot (a UUID in text), the same for every process until
// the machine restarts; empty when the system does not say. Written data that was never flushed
// can be lost only by a crash of the whole system, which a new boot follows.
const std::string& boot_id();
// Whether the file is a cloud placeholder whose data is not on this machine. Linux has no such
// files, so the answer is false unless a test hook says otherwise.
bool is_dataless(const char* path);
// Whether any file here can be a cloud placeholder; when not, callers need not ask per file (and
// need not look at the file first). On Linux only while a test hook stands in.
bool has_dataless_files();

// Opens the existing entry `name` of the open folder `dirfd` (AT_FDCWD with a path) to read it,
// with `flags` as openat takes them; the descriptor, or -1 with errno set.
int open_read_at(int dirfd, const char* name, int flags);
// Whether the permission bits of `meta` let this process read the file: the owner's, the group's
// or the others' bits, whichever apply to its effective ids, or always for the superuser. Access
// lists and security modules are not consulted: only a read tells for sure. A reader uses it to
// learn, from the metadata it has anyway, that a file it read before may refuse it now (a chmod
// leaves the size and the time as they were).
bool may_read(const struct stat& meta);
// Makes open_read_at and may_read answer as for the owner of each file without the superuser's
// override (a file without its owner's read bit refuses to be read), through the hooks below:
// tests run as the superuser, whom permission bits never stop. Undone by resetting the hooks.
void read_as_owner();

// The two hooks that stand for a rename or a link are called with the paths the entries have (a
// folder's path read back from its descriptor), also for the calls on open folders.
struct FsHooks {
  std::function<int(const char*, const char*)> rename_noreplace;
  std::function<int(const char*, const char*)> hard_link;
  std::function<int(int, const char*, int)> unlink_at;
  std::function<int(int, const char*, unsigned)> create_at;
  std::function<bool(const char*)> is_dataless;
  std::function<int(int, const char*, int)> open_read_at;
  std::function<bool(const struct stat&)> may_read;
  // Called before each call above that makes, renames, links or removes a name (hooked or not),
  // so that a test can stop a writer at any one of them.
  std::function<void()> before_change;
};
FsHooks& fs_hooks();

}  // namespace platform
