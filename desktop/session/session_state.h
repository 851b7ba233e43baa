#pragma once
// The open project and the watch over its folder. Opening, switching and watching a project come
// with this folder's operations.

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/app/app_types.h"
#include "desktop/jobs/jobs.h"
#include "project/project.h"

namespace tessomar_desktop {

struct SessionState {
  std::optional<tessomar_project::Project> project;
  // The open project's folder as the author chose it; empty while none is open.
  std::string project_path;
  std::optional<std::string> opening_path;
  // Bumped by every open, so an older open's answer is dropped.
  Generation open_generation = 0;
  // The requests in flight that a newer one voids (jobs::VoidFlags).
  jobs::VoidFlags void_flags;
  Generation idle_index_generation = 0;
  bool index_pending = false;
};

// The inotify watch over the open project's folder; comes with the folder watch.
struct ProjectWatcher {};

struct WatchState {
  std::optional<ProjectWatcher> watcher;
  std::optional<Generation> rescan_running;
  std::optional<Generation> abandoned_rescan;
  std::optional<Instant> rescan_started;
  std::optional<Instant> rescan_backoff_since;
  std::uint32_t rescan_failures = 0;
  Generation generation = 0;
};

}  // namespace tessomar_desktop
