// The exclusions between the long actions on whole folders: a move of the projects folder, an
// import, an adoption and a release. Each asks here before it starts and refuses with the toast
// key answered, so two of them never work on one folder at the same time.

#include "common/fs.h"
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

std::optional<std::string_view> Library::library_busy() const {
  const LifecycleState& lc = state_.lifecycle;
  if (lc.import_busy) return "cmdk.import_busy";
  if (lc.init_progress || lc.init_job) return "cmdk.init_busy";
  if (lc.deinit_target) return "toast.deinit_in_progress";
  return std::nullopt;
}

}  // namespace tessomar_desktop::library
