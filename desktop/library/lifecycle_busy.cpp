// The exclusions between the long actions on whole folders: a move of the projects folder, an
// import, an adoption and a release. Each asks here before it starts and refuses with the toast
// key answered, so two of them never work on one folder at the same time.

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/library/library.h"

namespace tessomar_desktop::library {

std::optional<std::string_view> Library::folder_busy(const std::string& folder) const {
  const LifecycleState& lc = state_.lifecycle;
  if (lc.storage_migrating) return "toast.migrating_storage";
  const std::filesystem::path canonical = tessomar_common::canon_path(folder);
  auto holds = [&](const std::optional<std::string>& busy) {
    return busy && tessomar_common::same_components(tessomar_common::canon_path(*busy), canonical);
  };
  if (holds(lc.import_target)) return "toast.import_in_progress";
  if (holds(lc.deinit_target)) return "toast.deinit_in_progress";
  if (lc.init_progress && holds(lc.init_progress->folder)) return "cmdk.init_busy";
  return std::nullopt;
}

namespace {

// A folder is being made a project: its confirmation or its run is under way.
bool adopting_folder(const LifecycleState& lc) { return lc.init_confirm || lc.init_progress || lc.init_job; }

}  // namespace

std::optional<std::string_view> Library::session_refusal(Attempt attempt, const std::string& path) const {
  const LifecycleState& lc = state_.lifecycle;
  switch (attempt) {
    case Attempt::open: {
      if (lc.storage_migrating) return "toast.migrating_storage";
      if (lc.import_busy) return "toast.import_in_progress";
      if (state_.batch_running) return "batch.running";
      // Resolving the folder asks the disk while the read of the project waits to start; only the
      // long actions below need it, and mostly none of them runs.
      if (lc.recycling_shells.empty() && !lc.deinit_target && !lc.import_target) return std::nullopt;
      const std::filesystem::path canonical = tessomar_common::canon_path(path);
      if (lc.recycling_shells.contains(tessomar_common::utf8::lossy(canonical.native()))) {
        return "toast.shell_recycling";
      }
      if (lc.deinit_target && tessomar_common::same_components(*lc.deinit_target, canonical)) {
        return "toast.deinit_in_progress";
      }
      if (lc.import_target && tessomar_common::same_components(*lc.import_target, canonical)) {
        return "toast.import_in_progress";
      }
      return std::nullopt;
    }
    case Attempt::pick_folder:
      if (lc.import_busy) return "cmdk.import_busy";
      if (lc.storage_migrating) return "toast.migrating_storage";
      if (adopting_folder(lc) || lc.deinit_target) return "cmdk.init_busy";
      return std::nullopt;
    case Attempt::handed_over:
      if (lc.import_busy) return "cmdk.import_busy";
      if (lc.storage_migrating) return "toast.migrating_storage";
      if (adopting_folder(lc)) return "cmdk.init_busy";
      return std::nullopt;
    case Attempt::restore:
      if (lc.import_busy) return "cmdk.import_busy";
      if (lc.storage_migrating) return "toast.migrating_storage";
      return std::nullopt;
    case Attempt::rescan:
      if (lc.storage_migrating) return "toast.migrating_storage";
      if (lc.import_busy && lc.import_target && tessomar_common::same_components(*lc.import_target, path)) {
        return "toast.import_in_progress";
      }
      return std::nullopt;
    case Attempt::refresh:
    case Attempt::install:
      if (lc.storage_migrating) return "toast.migrating_storage";
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> Library::library_busy() const {
  const LifecycleState& lc = state_.lifecycle;
  if (lc.import_busy) return "cmdk.import_busy";
  if (lc.init_progress || lc.init_job) return "cmdk.init_busy";
  if (lc.deinit_target) return "toast.deinit_in_progress";
  return std::nullopt;
}

}  // namespace tessomar_desktop::library
