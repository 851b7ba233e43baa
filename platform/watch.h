#pragma once
// A recursive watch of one folder tree through inotify: one watch per folder, added for every folder
// found at the start and for every folder that appears later (made there or moved in). Folders named
// `.tessomar`, `.git` or `.jj` are neither watched nor reported: they hold the project's own records
// and version-control history, which change whenever the application or a tool works.
//
// The watch is read on one thread, the caller's: fd() becomes readable whenever read_events() has
// something to give, so it can be handed to a QSocketNotifier or to poll(); read_events() never
// blocks. When the watch can no longer vouch for having seen everything (the kernel's queue
// overflowed, a folder could not get a watch because the user's watch limit is reached, the root
// itself went away), the batch holds a `rescan` event: the caller should scan the whole tree again.
// A rescan event does not stop the watch; what it still sees keeps coming.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fd.h"

struct inotify_event;

namespace platform {

struct WatchEvent {
  enum class Kind : std::uint8_t {
    created,  // made in the tree or moved in from elsewhere
    changed,  // contents or attributes written
    removed,  // deleted or moved out (a rename inside the tree is removed + created)
    rescan,   // the watch missed something: scan everything
  };
  enum class Why : std::uint8_t { none, overflow, watch_limit, root_gone };
  Kind kind = Kind::changed;
  std::string path;  // relative to the root, "/"-separated; empty for a rescan
  bool is_folder = false;
  Why why = Why::none;  // for a rescan
  bool operator==(const WatchEvent&) const = default;
};

class FolderWatch {
 public:
  // Starts watching `root` and every folder below it (symbolic links are not followed). None, with
  // errno set, when the inotify instance cannot be made or the root cannot be watched. Folders that
  // could not get a watch because of the watch limit are reported by a rescan event in the first
  // read.
  static std::optional<FolderWatch> start(const std::filesystem::path& root);

  FolderWatch(FolderWatch&& other) noexcept;
  FolderWatch& operator=(FolderWatch&& other) noexcept;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Readable while events wait. Owned by the watch: valid until it goes.
  int fd() const { return epoll_fd_.get(); }
  // Everything that waits now, in arrival order, with repeats of the same event in a row folded.
  // Entries inside a folder that appears are reported as created too (they may have been made
  // before its watch was added).
  std::vector<WatchEvent> read_events();

  const std::filesystem::path& root() const { return root_; }
  // Folders holding a watch now.
  std::size_t watched_folders() const { return paths_.size(); }

 private:
  FolderWatch() = default;
  void close_all();
  // Watches `rel` and the folders below it; the entries found are appended as created when
  // `report` (a folder that appeared after the start).
  void add_tree(const std::string& rel, bool report, std::vector<WatchEvent>& out);
  void forget_tree(const std::string& rel);
  void rewatch_everything(std::vector<WatchEvent>& out);
  void queue_rescan(WatchEvent::Why why);
  void translate(const ::inotify_event& e, std::vector<WatchEvent>& out);

  std::filesystem::path root_;
  Fd inotify_fd_;
  Fd wake_fd_;   // an eventfd that makes the epoll set readable for queued events
  Fd epoll_fd_;  // the inotify fd and the eventfd together
  std::unordered_map<int, std::string> paths_;  // watch descriptor -> folder, relative
  std::unordered_map<std::string, int> watches_;
  std::vector<WatchEvent> queued_;
};

// Test hook: replaces inotify_add_watch (same arguments and result) to force a watch-limit
// failure. Set before the code under test runs and reset after; not synchronised.
struct WatchHooks {
  std::function<int(int, const char*, std::uint32_t)> add_watch;
};
WatchHooks& watch_hooks();

}  // namespace platform
