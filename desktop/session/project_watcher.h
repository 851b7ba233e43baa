#pragma once
// The watch over the open project's folder: a recursive inotify watch (platform/watch.h) read on
// the UI thread whenever its descriptor becomes readable. It keeps no list of what changed: one
// flag says that something outside the project's records did, and the pump's rescan finds out
// what. When the watch itself missed events (the kernel's queue overflowed, the watch limit was
// reached) the next rescan reads every card again, and the log says so once per watch.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

class QObject;
class QSocketNotifier;

namespace platform {
class FolderWatch;
}

namespace tessomar_desktop {

class ProjectWatcher {
 public:
  // Watches `root` and every folder below it; what it reads is handled on `context`'s thread.
  // None when the watch cannot be made (nothing is shown: the project then lives without a watch).
  static std::optional<ProjectWatcher> start(const std::filesystem::path& root, QObject* context);
  // Reads a platform watch already started (off the UI thread: adding a watch to every folder of a
  // large project takes longer than a frame).
  static ProjectWatcher adopt(platform::FolderWatch watch, QObject* context);

  ProjectWatcher(ProjectWatcher&&) noexcept;
  ProjectWatcher& operator=(ProjectWatcher&&) noexcept;
  ~ProjectWatcher();

  const std::filesystem::path& root() const { return root_; }
  // True when `path` is the watched root, compared component by component.
  bool watches(const std::filesystem::path& path) const;

  bool changed() const { return flags_->changed.load(); }
  // Lowers the change flag when a rescan starts: what arrives from then on raises it again.
  void lower() { flags_->changed.exchange(false); }
  // Whether the watch missed events since this was last asked: the next rescan must read everything.
  bool take_missed() { return flags_->missed.exchange(false); }

  // Takes the platform watch out (stopping it then happens wherever the caller drops it); the
  // watcher reports nothing more.
  std::unique_ptr<platform::FolderWatch> take_platform();

 private:
  struct Flags {
    std::atomic<bool> changed{false};
    std::atomic<bool> missed{false};
    bool logged = false;
  };
  ProjectWatcher() = default;

  std::filesystem::path root_;
  std::shared_ptr<Flags> flags_;
  std::unique_ptr<platform::FolderWatch> platform_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tessomar_desktop
