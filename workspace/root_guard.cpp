/*
 * Refuses a folder as a project when the general sensitive-folder check rejects it or when it is
 * the projects root itself.
 */
#include "workspace/root_guard.h"

#include "common/fs.h"
#include "project/setup.h"

namespace tessomar_workspace {

tessomar_common::Status guard_init_root_with(const std::filesystem::path& path,
                                             const std::filesystem::path& projects_root) {
  if (tessomar_common::Status st = tessomar_project::setup::guard_sensitive_root(path); !st) return st;
  // Only the root itself is refused here; a folder inside it passes this comparison.
  if (tessomar_common::same_dir(path, projects_root))
    return tessomar_common::Error::msg(
        tessomar_project::setup::refusal_text(path, "这是砚舟的项目根（装所有项目的地方）"),
        tessomar_common::ErrorKind::invalid);
  return {};
}

}  // namespace tessomar_workspace
