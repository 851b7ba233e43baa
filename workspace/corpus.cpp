/*
 * Adds project folders to the library's store and removes them again. Both registering entry
 * points end in register_meta_at, which guards the root, writes the row and then clears out rows
 * left behind by a moved project.
 */
#include "workspace/corpus.h"

#include <system_error>

#include "common/fs.h"
#include "project/project.h"
#include "project/setup.h"
#include "workspace/library.h"
#include "workspace/location.h"
#include "workspace/migrate_fs.h"
#include "workspace/project_trash.h"
#include "workspace/root_guard.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

Status corpus_register(const fs::path& path) {
  Status guard = guard_init_root(path);
  if (!guard) return guard;
  // Checked before opening, so a folder that is no project gets this message and not an error from
  // open_impl.
  if (!tessomar_project::setup::is_project_dir(path)) return Error::msg("不是砚舟项目，无法登记进语料库");
  Result<tessomar_project::Project> p = tessomar_project::Project::open_impl(path, true);
  if (!p) return std::move(p).error();
  return register_meta_at(tessomar_common::root(), p->root(), p->id(), p->title());
}

Status corpus_register_open(const tessomar_project::Project& project) {
  return register_meta_at(tessomar_common::root(), project.root(), project.id(), project.title());
}

Status corpus_unregister_at(const fs::path& data_root, const fs::path& path) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  // The store gets the canonical key, the form register_meta_at saves, together with the path as
  // the caller wrote it.
  return store->unregister_project(migrate_fs::canonical_key(path), path.native());
}

Status register_meta_at(const fs::path& data_root, const fs::path& path, std::string_view project_id,
                        std::string_view title) {
  fs::path projects_root = location::projects_dir_at(data_root);
  Status guard = guard_init_root_with(path, projects_root);
  if (!guard) return guard;
  std::string root_text = migrate_fs::canonical_key(path);
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  // The new row is written before the cleanup, so an early return below still leaves the project
  // registered.
  Status reg = store->register_project(root_text, title, project_id);
  if (!reg) return reg;

  std::error_code ec;
  if (!fs::exists(projects_root, ec) || ec) return {};
  fs::path canon_root = tessomar_common::canon_path(projects_root);
  std::vector<std::pair<std::string, std::int64_t>> stale;
  for (auto& row : store->same_id_other_roots(project_id, root_text)) {
    // A row goes only when its folder is both inside the projects root and gone. After a move from
    // a to b there, registering b drops a; if a still exists as a copy, both rows stay, as does a
    // row for a vanished folder elsewhere.
    if (migrate_fs::is_within(row.first, canon_root) && root_state(row.first) == RootState::gone)
      stale.push_back(std::move(row));
  }
  if (stale.empty()) return {};
  return store->remove_dangling(stale);
}

}  // namespace tessomar_workspace
