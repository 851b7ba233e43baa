#include "desktop/library/lifecycle_busy.h"

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"

namespace tessomar_desktop::library {

std::optional<std::string_view> folder_busy(const App& app, const std::string& folder) {
  if (app.lifecycle.storage_migrating) return "toast.migrating_storage";
  const std::filesystem::path canonical = tessomar_common::canon_path(folder);
  auto holds = [&](const std::optional<std::string>& busy) {
    return busy && tessomar_common::same_components(tessomar_common::canon_path(*busy), canonical);
  };
  if (holds(app.lifecycle.import_target)) return "toast.import_in_progress";
  if (holds(app.lifecycle.deinit_target)) return "toast.deinit_in_progress";
  if (app.lifecycle.init_progress && holds(app.lifecycle.init_progress->folder)) return "cmdk.init_busy";
  return std::nullopt;
}

bool backup_works_on(const App& app, const std::string& path) {
  if (app.cloud.shelf && app.cloud.shelf->running && app.cloud.shelf->path == path) return true;
  for (const auto& [reaping, latch] : app.cloud.shelf_reaps) {
    if (reaping == path && latch && !latch->is_set()) return true;
  }
  return false;
}

namespace {

// A folder is being made a project: its confirmation or its run is under way.
bool adopting_folder(const App& app) {
  return app.lifecycle.init_confirm || app.lifecycle.init_progress || app.lifecycle.init_job;
}

std::optional<std::string_view> open_refusal(const App& app, const std::string& path) {
  if (app.lifecycle.storage_migrating) return "toast.migrating_storage";
  if (app.lifecycle.import_busy) return "toast.import_in_progress";
  if (app.library.batch_running) return "batch.running";
  // Resolving the folder asks the disk while the read of the project waits to start; only the long
  // actions below need it, and mostly none of them runs.
  if (app.rooms.recycling_shells.empty() && !app.lifecycle.deinit_target && !app.lifecycle.import_target) {
    return std::nullopt;
  }
  const std::filesystem::path canonical = tessomar_common::canon_path(path);
  if (app.rooms.recycling_shells.count(tessomar_common::utf8::lossy(canonical.native())) != 0) {
    return "toast.shell_recycling";
  }
  if (app.lifecycle.deinit_target && tessomar_common::same_components(*app.lifecycle.deinit_target, canonical)) {
    return "toast.deinit_in_progress";
  }
  if (app.lifecycle.import_target && tessomar_common::same_components(*app.lifecycle.import_target, canonical)) {
    return "toast.import_in_progress";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> session_refusal(const App& app, session::Attempt attempt, const std::string& path) {
  using session::Attempt;
  const auto& lifecycle = app.lifecycle;
  switch (attempt) {
    case Attempt::open:
      return open_refusal(app, path);
    case Attempt::pick_folder:
      if (lifecycle.import_busy) return "cmdk.import_busy";
      if (lifecycle.storage_migrating) return "toast.migrating_storage";
      if (adopting_folder(app) || lifecycle.deinit_target) return "cmdk.init_busy";
      return std::nullopt;
    case Attempt::handed_over:
      if (lifecycle.import_busy) return "cmdk.import_busy";
      if (lifecycle.storage_migrating) return "toast.migrating_storage";
      if (adopting_folder(app)) return "cmdk.init_busy";
      return std::nullopt;
    case Attempt::restore:
      if (lifecycle.import_busy) return "cmdk.import_busy";
      if (lifecycle.storage_migrating) return "toast.migrating_storage";
      return std::nullopt;
    case Attempt::rescan:
      if (lifecycle.storage_migrating) return "toast.migrating_storage";
      if (lifecycle.import_busy && lifecycle.import_target &&
          tessomar_common::same_components(*lifecycle.import_target, path)) {
        return "toast.import_in_progress";
      }
      return std::nullopt;
    case Attempt::refresh:
    case Attempt::install:
      if (lifecycle.storage_migrating) return "toast.migrating_storage";
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> library_busy(const App& app) {
  if (app.lifecycle.import_busy) return "cmdk.import_busy";
  if (app.lifecycle.init_progress || app.lifecycle.init_job) return "cmdk.init_busy";
  if (app.lifecycle.deinit_target) return "toast.deinit_in_progress";
  return std::nullopt;
}

}  // namespace tessomar_desktop::library
