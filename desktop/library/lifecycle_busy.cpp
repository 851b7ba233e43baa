#include "desktop/library/lifecycle_busy.h"

#include "common/fs.h"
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

std::optional<std::string_view> library_busy(const App& app) {
  if (app.lifecycle.import_busy) return "cmdk.import_busy";
  if (app.lifecycle.init_progress || app.lifecycle.init_job) return "cmdk.init_busy";
  if (app.lifecycle.deinit_target) return "toast.deinit_in_progress";
  return std::nullopt;
}

}  // namespace tessomar_desktop::library
