#pragma once
// The folder walk: a project folder, one folder in it, or one file in it as a flat list of the
// folders and card files the tree reconciliation matches against the stored tree. Only names,
// types, sizes and modification times are read, never file content.
//
// Rules of every walk:
// - Names beginning with "." are skipped (with everything under them) unless an ignore list
//   re-includes them with a "!" pattern; the start folder itself is never skipped. Folders named
//   `.git`, `.jj` or `.tessomar` are never entered, at any depth and whatever the lists say.
// - `.ignore` files are honoured in the start folder and every folder below it; the list of the
//   nearest folder with a verdict wins. `.gitignore` files are honoured likewise, but only inside
//   a repository (a folder that holds an entry `.git` or `.jj`, at or above the folder in
//   question, above the start included), and not across the root of a nested repository.
//   A `.ignore` verdict takes precedence over a `.gitignore` verdict. Ignore files of folders
//   above the start are not read; only regular files count as ignore files.
// - Symbolic links are never followed: a link whose own name is a card name is listed as a card
//   with the link's own size and time; a link to a folder is neither walked nor listed, but the
//   walk tells which it left out (Linked), unless it is hidden or ignored.
// - A folder or card file whose name is not UTF-8 text (made on a system with another encoding) is
//   no node, and nothing under such a folder is walked: no recorded path could name it, and a
//   garbled one would name nothing. The walk tells which it left out (Unnamed).
// - No limit on depth, count or size; siblings come in the order the system lists them.
// - Nothing fails: an unreadable folder, an entry that vanishes meanwhile or an unreadable
//   ignore file is skipped and the walk goes on. A folder stays open until its subfolders are
//   opened from it; one that cannot be opened for want of a file descriptor is skipped too.
//
// A walk returns all folder nodes first, in the order met (depth first, a folder before its
// contents), then all card-file nodes in the order met. Paths are held as byte strings rather
// than std::filesystem::path, whose construction splits every path into components and would
// cost more than the walk itself. Folders are listed on up to usable_cores() threads, which
// changes nothing in the result. The functions keep no state and may run on any thread.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/rare.h"

namespace tessomar_project::walk {

namespace fs = std::filesystem;

// The absolute path under `root` of a node's relative path `rel`.
std::string abs_path(std::string_view root, std::string_view rel);

// A large project holds one per card: neither the parent's path (parent_of(rel) gives it) nor the
// absolute path (abs_in gives it) is kept, and the rare folder body's path is held out of line.
struct FsNode {
  std::string rel;  // relative to the project root, "/"-joined, UTF-8
  bool is_dir = false;
  // Card files: the permission bits keep this process from reading it (platform::may_read), which
  // a chmod changes without touching the size or the time.
  bool read_barred = false;
  std::optional<std::uint64_t> bytes;  // card files whose metadata could be read
  std::optional<std::uint64_t> mtime;  // card files: ns since the epoch; absent before the epoch
  tessomar_common::Rare<std::string> body_file;  // folders: absolute path of the folder's own `_.md`
  bool operator==(const FsNode&) const = default;

  // The absolute path under the project root `root`.
  std::string abs_in(std::string_view root) const { return abs_path(root, rel); }
};

// The folders and card files a walk left out because their names are not UTF-8 text, by their
// paths relative to the project root as shown to the author (the bytes that are not UTF-8 as
// U+FFFD), sorted; a folder stands for everything in it.
using Unnamed = std::vector<std::string>;

// The links to folders a walk left out (it never follows a link), by their paths relative to the
// project root, sorted.
using Linked = std::vector<std::string>;

// Every folder and card file of the project; the root itself is not a node. With `unnamed`, what
// was left out for its name is put there.
std::vector<FsNode> walk(const fs::path& root, Unnamed* unnamed = nullptr, Linked* linked = nullptr);

// The same, calling `listed` once every folder is listed and before the nodes are built and their
// files stated: a caller that read something large meanwhile can let it go before the walk's
// largest part is laid out. When `listed` answers false the card files are not stated (their
// `bytes` and `mtime` stay empty): a caller that reads every card states each as it reads it
// (stamp), and a second lookup of every path would cost as much as the stat itself. A root that
// cannot be opened gives no nodes and no call.
std::vector<FsNode> walk(const fs::path& root, const std::function<bool()>& listed, Unnamed* unnamed = nullptr,
                         Linked* linked = nullptr);

// Whether a recorded path can name a node of a walk at all: a non-empty relative path of UTF-8
// names, none of them empty, "." or "..", and none a folder that is never entered (`.tessomar`,
// `.git`, `.jj`). A reader of what a record names takes no other path.
bool walkable_rel(std::string_view rel);

// Sets a card node's `bytes`, `mtime` and `read_barred` from metadata read without following a link.
void stamp(FsNode& node, const struct stat& meta);
// The modification time of `st` in nanoseconds since the epoch, as records hold it; none before
// the epoch or past what 64 bits hold.
std::optional<std::uint64_t> mtime_ns(const struct stat& st);

// The folder `rel` ("/"-separated, relative to the project root) and everything under it, with the
// ignore files of the project root and of the folders between it and `rel` applied as well. A
// `rel` with an empty, "." or ".." component, or one that is not UTF-8, one inside a folder that
// is never entered, or one that is not a folder, gives an empty list.
std::vector<FsNode> walk_subtree(const fs::path& root, std::string_view rel, Unnamed* unnamed = nullptr,
                                 Linked* linked = nullptr);

// The node of one file from metadata the caller read without following a link (lstat), or none
// when its name is not a card file name (or not UTF-8) or it lies in a folder that is never
// entered. No hidden or ignore rule is applied.
std::optional<FsNode> leaf_node(std::string rel, std::string abs, const struct stat& meta);

// The shared worker of `walk` and `walk_subtree`: the nodes under `start` (the root or a folder
// inside it), listing `start` itself when `list_start` is set; every `rel` is relative to `root`.
// A start outside the root gives an empty list.
std::vector<FsNode> collect(const fs::path& root, const fs::path& start, bool list_start);

// A run of consecutive paths of one folder: `count` paths from index `first`, whose folder part
// (parent_part) is `dir_len` bytes long, 0 for the project root.
struct FolderRun {
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t dir_len = 0;
};

// The paths `path_of(0)` to `path_of(count - 1)` (relative, "/"-joined) cut into runs of one
// folder each, for parallel_for on `threads` threads in its batches of 16: a caller that opens the
// folder of a run once finds each file by its name instead of looking up its whole path. Runs are
// small enough that every thread gets several turns, and at most 64 paths, so that even a
// one-folder project is shared among the threads. The texts `path_of` gives must stay put during
// the call.
std::vector<FolderRun> folder_runs(std::size_t count, const std::function<std::string_view(std::size_t)>& path_of,
                                   std::size_t threads);

// The part of `rel` before its last "/"; empty when there is none or it is the first character.
std::string parent_of(std::string_view rel);
// parent_of as a view into `rel`.
std::string_view parent_part(std::string_view rel);

}  // namespace tessomar_project::walk
