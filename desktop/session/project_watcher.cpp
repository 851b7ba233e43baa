/*
 * Turns a readable watch descriptor into flags that can be polled. `start` makes the platform
 * watch and hands it to `adopt`, whose notifier drains the waiting events and raises `changed` for
 * each one, and `missed` as well when the event asks for a rescan. The notifier holds the
 * descriptor of the platform watch, so move assignment, destruction and `take_platform` all drop
 * the notifier first.
 */
#include "desktop/session/project_watcher.h"

#include <QSocketNotifier>

#include "common/fill.h"
#include "common/fs.h"
#include "desktop/app/reliability.h"
#include "platform/watch.h"

namespace tessomar_desktop {

namespace {

const char* missed_reason(platform::WatchEvent::Why why) {
  switch (why) {
    case platform::WatchEvent::Why::overflow:
      return "内核事件队列溢出";
    case platform::WatchEvent::Why::watch_limit:
      return "达到 inotify 监视数上限（fs.inotify.max_user_watches）";
    case platform::WatchEvent::Why::root_gone:
      return "项目文件夹本身被移走或删除";
    case platform::WatchEvent::Why::none:
      break;
  }
  return "原因不明";
}

}  // namespace

std::optional<ProjectWatcher> ProjectWatcher::start(const std::filesystem::path& root, QObject* context) {
  std::optional<platform::FolderWatch> watch = platform::FolderWatch::start(root);
  if (!watch) return std::nullopt;
  return adopt(std::move(*watch), context);
}

ProjectWatcher ProjectWatcher::adopt(platform::FolderWatch watch, QObject* context) {
  ProjectWatcher w;
  // The root is read before `watch` is moved from two lines below; asked afterwards, it would come
  // from an emptied object.
  w.root_ = watch.root();
  w.flags_ = std::make_shared<Flags>();
  w.platform_ = std::make_unique<platform::FolderWatch>(std::move(watch));
  // Owned by the watcher alone (no parent), so it goes before the watch whose descriptor it reads.
  w.notifier_ = std::make_unique<QSocketNotifier>(w.platform_->fd(), QSocketNotifier::Read);
  // The notifier and the platform watch move together with the watcher, so the connection reads
  // through stable heap addresses.
  QObject::connect(w.notifier_.get(), &QSocketNotifier::activated, context,
                   [platform = w.platform_.get(), flags = w.flags_] {
                     for (const platform::WatchEvent& e : platform->read_events()) {
                       // Raised for rescan events too, so a poll that looks only at `changed`
                       // still notices that events were missed.
                       flags->changed.store(true);
                       if (e.kind != platform::WatchEvent::Kind::rescan) continue;
                       flags->missed.store(true);
                       // Only the log line is held to once; `missed` is raised every time.
                       // `logged` needs no atomic because this handler alone touches it, and each
                       // `adopt` makes new flags, so a new watch may log again.
                       if (!flags->logged) {
                         flags->logged = true;
                         reliability::log_line(
                             "watch.log",
                             tessomar_common::fill("文件夹监视漏掉了事件（{}），整本重扫一次；之后同样的情况不再记录。",
                                                   missed_reason(e.why)));
                       }
                     }
                   });
  return w;
}

// The moved-from watcher is left with null `flags_`, so `changed`, `lower` and `take_missed` must
// not be called on it.
ProjectWatcher::ProjectWatcher(ProjectWatcher&&) noexcept = default;
ProjectWatcher& ProjectWatcher::operator=(ProjectWatcher&& other) noexcept {
  if (this != &other) {
    // A defaulted assignment would replace `platform_` before `notifier_`, as they are declared,
    // and destroy the old watch while the old notifier still listened on its descriptor.
    notifier_.reset();
    platform_ = std::move(other.platform_);
    notifier_ = std::move(other.notifier_);
    root_ = std::move(other.root_);
    flags_ = std::move(other.flags_);
  }
  return *this;
}

ProjectWatcher::~ProjectWatcher() {
  // The notifier reads the platform watch: it goes first.
  notifier_.reset();
}

bool ProjectWatcher::watches(const std::filesystem::path& path) const {
  return tessomar_common::same_components(root_, path);
}

std::unique_ptr<platform::FolderWatch> ProjectWatcher::take_platform() {
  // Destroying the notifier also ends the connection that holds a raw pointer to the platform
  // watch, so the caller may drop the watch at any time. The flags stay readable with their last
  // values; a second call returns null.
  notifier_.reset();
  return std::move(platform_);
}

}  // namespace tessomar_desktop
