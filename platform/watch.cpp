#include "platform/watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace platform {

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;

// A burst of writes should not keep one read going forever; what is left stays readable.
constexpr int kMaxReadsPerCall = 16;

bool ignored_name(std::string_view name) { return name == ".tessomar" || name == ".git" || name == ".jj"; }

std::string join(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

bool inside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

int add_watch(int fd, const char* path) {
  if (watch_hooks().add_watch) return watch_hooks().add_watch(fd, path, kMask);
  return ::inotify_add_watch(fd, path, kMask);
}

void push(std::vector<WatchEvent>& out, WatchEvent e) {
  if (out.empty() || !(out.back() == e)) out.push_back(std::move(e));
}

}  // namespace

WatchHooks& watch_hooks() {
  static WatchHooks hooks;
  return hooks;
}

std::optional<FolderWatch> FolderWatch::start(const std::filesystem::path& root) {
  FolderWatch w;
  w.root_ = root;
  w.inotify_fd_ = Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  w.wake_fd_ = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  w.epoll_fd_ = Fd(::epoll_create1(EPOLL_CLOEXEC));
  if (!w.inotify_fd_.valid() || !w.wake_fd_.valid() || !w.epoll_fd_.valid()) return std::nullopt;
  for (int fd : {w.inotify_fd_.get(), w.wake_fd_.get()}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::epoll_ctl(w.epoll_fd_.get(), EPOLL_CTL_ADD, fd, &ev) != 0) return std::nullopt;
  }
  int wd = add_watch(w.inotify_fd_.get(), root.c_str());
  if (wd < 0) return std::nullopt;
  w.paths_[wd] = "";
  w.watches_[""] = wd;
  std::vector<WatchEvent> none;
  w.add_tree("", false, none);
  return w;
}

FolderWatch::FolderWatch(FolderWatch&& other) noexcept { *this = std::move(other); }

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this != &other) {
    close_all();
    root_ = std::move(other.root_);
    inotify_fd_ = std::move(other.inotify_fd_);
    wake_fd_ = std::move(other.wake_fd_);
    epoll_fd_ = std::move(other.epoll_fd_);
    paths_ = std::move(other.paths_);
    watches_ = std::move(other.watches_);
    queued_ = std::move(other.queued_);
  }
  return *this;
}

FolderWatch::~FolderWatch() { close_all(); }

void FolderWatch::close_all() {
  epoll_fd_.reset();
  wake_fd_.reset();
  inotify_fd_.reset();
  paths_.clear();
  watches_.clear();
}

void FolderWatch::queue_rescan(WatchEvent::Why why) {
  for (const WatchEvent& e : queued_) {
    if (e.kind == WatchEvent::Kind::rescan && e.why == why) return;
  }
  queued_.push_back(WatchEvent{WatchEvent::Kind::rescan, "", false, why});
  std::uint64_t one = 1;
  // The eventfd only makes the epoll set readable; a full counter is readable all the same.
  [[maybe_unused]] ssize_t n = ::write(wake_fd_.get(), &one, sizeof one);
}

void FolderWatch::add_tree(const std::string& rel, bool report, std::vector<WatchEvent>& out) {
  std::vector<std::string> pending{rel};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    if (!dir.empty()) {
      // Watch before listing: whatever is made after the watch is an event, whatever was made
      // before is in the listing.
      int wd = add_watch(inotify_fd_.get(), (root_ / dir).c_str());
      if (wd < 0) {
        if (errno == ENOSPC || errno == ENOMEM) queue_rescan(WatchEvent::Why::watch_limit);
        continue;  // gone again, not a folder, or unreadable: nothing to watch there
      }
      if (auto old = watches_.find(dir); old != watches_.end() && old->second != wd) paths_.erase(old->second);
      paths_[wd] = dir;
      watches_[dir] = wd;
    }
    Fd opened(::open((root_ / dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) continue;
    DIR* d = ::fdopendir(opened.get());
    if (!d) continue;
    const int fd = opened.release();  // the listing owns it from here, and closedir closes it
    while (const dirent* entry = ::readdir(d)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == ".." || ignored_name(name)) continue;
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st{};
        is_dir = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      std::string child = join(dir, name);
      if (report) push(out, WatchEvent{WatchEvent::Kind::created, child, is_dir});
      if (is_dir) pending.push_back(std::move(child));
    }
    ::closedir(d);
  }
}

void FolderWatch::forget_tree(const std::string& rel) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (!rel.empty() && inside(it->first, rel)) {
      ::inotify_rm_watch(inotify_fd_.get(), it->second);
      paths_.erase(it->second);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
}

void FolderWatch::rewatch_everything(std::vector<WatchEvent>& out) {
  for (const auto& [wd, path] : paths_) {
    if (!path.empty()) ::inotify_rm_watch(inotify_fd_.get(), wd);
  }
  const int root_wd = watches_.count("") ? watches_[""] : -1;
  paths_.clear();
  watches_.clear();
  if (root_wd >= 0) {
    paths_[root_wd] = "";
    watches_[""] = root_wd;
  }
  add_tree("", false, out);
}

void FolderWatch::translate(const inotify_event& e, std::vector<WatchEvent>& out) {
  using Kind = WatchEvent::Kind;
  if (e.mask & IN_Q_OVERFLOW) {
    push(out, WatchEvent{Kind::rescan, "", false, WatchEvent::Why::overflow});
    // Lost events may include folders made meanwhile, which then have no watch yet.
    rewatch_everything(out);
    return;
  }
  auto where = paths_.find(e.wd);
  if (where == paths_.end()) return;  // a watch already forgotten
  const std::string dir = where->second;
  if (e.mask & IN_IGNORED) {
    if (auto w = watches_.find(dir); w != watches_.end() && w->second == e.wd) watches_.erase(w);
    paths_.erase(where);
    return;
  }
  if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // A folder below the root is reported by its parent; the root itself has no parent here.
    if (dir.empty()) push(out, WatchEvent{Kind::rescan, "", true, WatchEvent::Why::root_gone});
    return;
  }
  if (e.len == 0) return;  // the folder's own attributes: its parent reports them too
  std::string_view name(e.name);
  if (ignored_name(name)) return;
  const bool is_dir = e.mask & IN_ISDIR;
  std::string rel = join(dir, name);
  if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
    push(out, WatchEvent{Kind::created, rel, is_dir});
    if (is_dir) add_tree(rel, true, out);
  } else if (e.mask & (IN_DELETE | IN_MOVED_FROM)) {
    push(out, WatchEvent{Kind::removed, rel, is_dir});
    // A folder moved away keeps its watches in the kernel, under paths that no longer hold.
    if (is_dir) forget_tree(rel);
  } else if (e.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
    push(out, WatchEvent{Kind::changed, rel, is_dir});
  }
}

std::vector<WatchEvent> FolderWatch::read_events() {
  std::vector<WatchEvent> out;
  if (!inotify_fd_.valid()) return out;
  std::uint64_t count = 0;
  while (::read(wake_fd_.get(), &count, sizeof count) > 0) {
  }
  out = std::move(queued_);
  queued_.clear();
  alignas(inotify_event) char buffer[64 * 1024];
  for (int i = 0; i < kMaxReadsPerCall; ++i) {
    ssize_t n = ::read(inotify_fd_.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      translate(*e, out);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  // Rescans found while adding watches during this read wait for the next one; take them now.
  for (WatchEvent& e : queued_) push(out, std::move(e));
  queued_.clear();
  while (::read(wake_fd_.get(), &count, sizeof count) > 0) {
  }
  return out;
}

}  // namespace platform
