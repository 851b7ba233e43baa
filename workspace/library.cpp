/*
 * Lists the registered projects with their titles and size figures, after dropping registrations
 * whose folders have vanished. One store opened by projects_list_at serves the whole pass:
 * prune_dangling works on it first, and the rows are read only afterwards, so pruned projects no
 * longer appear. Both steps judge a folder by root_state: gone makes a row a candidate for
 * pruning, present keeps a project that fails to open in the list as unreadable, and unknown
 * leaves the row registered but out of the list.
 */
#include "workspace/library.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <set>
#include <system_error>

#include "common/fill.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "project/project.h"
#include "workspace/location.h"
#include "workspace/migrate_fs.h"
#include "workspace/store.h"

namespace tessomar_workspace {

using tessomar_common::Result;

namespace {

// The file's modification time in ms, when it can be read and is not before the epoch.
std::optional<std::uint64_t> mtime_ms(const fs::path& path) {
  struct stat st{};
  // Seconds before the epoch are refused here because the cast to unsigned below would turn them
  // into a huge time.
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  auto sec = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  std::uint64_t ms = static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  // Tested before multiplying, so a far future time is capped instead of wrapping round. In the
  // ordinary case 1700000000 s and 250000000 ns give 1700000000250.
  if (sec > (kMax - ms) / 1000) return kMax;
  return sec * 1000 + ms;
}

// Removes a row only when two tests agree: its folder is gone and its path lies within the
// projects root. A vanished folder elsewhere keeps its registration.
void prune_dangling(Store& store, const fs::path& projects_root) {
  std::error_code ec;
  fs::path canon = fs::canonical(projects_root, ec);
  if (ec) canon = projects_root;
  auto rows = store.projects_with_open_ms();
  std::vector<fs::path> roots;
  roots.reserve(rows.size());
  // The paths are copies, since classify moves them out while the rows are still needed for the
  // selection below.
  for (const auto& row : rows) roots.emplace_back(row.first);
  PruneScan scan = classify(std::move(roots));
  std::set<std::string> gone;
  for (const fs::path& p : scan.gone) gone.insert(p.native());
  std::vector<std::pair<std::string, std::int64_t>> selected;
  for (const auto& row : rows) {
    if (gone.contains(row.first) && migrate_fs::is_within(row.first, canon)) selected.push_back(row);
  }
  if (selected.empty()) return;
  // A failed removal is only announced; the listing goes on with the rows as they are.
  tessomar_common::Status st = store.remove_dangling(selected);
  if (!st) {
    tessomar_common::notice::post(tessomar_common::fill("提示：清理 {} 条悬空项目登记失败（{}）·下次刷新重试。",
                                                         selected.size(), st.error().to_string()));
  }
}

}  // namespace

RootState root_state(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return RootState::present;
  // Only ENOENT shows that nothing is there; a refused permission or an I/O error leaves the
  // question open.
  if (errno != ENOENT) return RootState::unknown;
  // A bare name such as "book" has an empty parent, so there is no folder to vouch for its
  // absence. For /vol/x/book with /vol/x missing too, the answer is likewise unknown.
  fs::path parent = path.parent_path();
  if (parent.empty()) return RootState::unknown;
  std::error_code ec;
  bool exists = fs::exists(parent, ec);
  return !ec && exists ? RootState::gone : RootState::unknown;
}

PruneScan classify(std::vector<fs::path> paths) {
  PruneScan scan;
  for (fs::path& p : paths) {
    switch (root_state(p)) {
      case RootState::present: break;
      case RootState::gone: scan.gone.push_back(std::move(p)); break;
      case RootState::unknown: scan.unknown.push_back(std::move(p)); break;
    }
  }
  return scan;
}

std::vector<ProjectMeta> projects_list_at(const fs::path& data_root) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return {};
  fs::path projects_root = location::projects_dir_at(data_root);
  std::error_code ec;
  // With the projects root itself missing, nothing is pruned, and the registrations wait for it to
  // come back.
  if (fs::exists(projects_root, ec) && !ec) prune_dangling(*store, projects_root);

  std::vector<ProjectMeta> out;
  for (const std::string& root : store->projects()) {
    Result<tessomar_project::Project> p = tessomar_project::Project::open_impl(root, true);
    if (!p) {
      // A folder that is there but does not open (its project.yaml unreadable) stays in the
      // library, told; one that is not there (a volume not mounted) is left out as before.
      if (root_state(root) != RootState::present) continue;
      // The title inside the project cannot be had here, so the folder's name stands in for it.
      ProjectMeta meta;
      meta.root = root;
      meta.title = tessomar_common::utf8::lossy(fs::path(root).filename().native());
      meta.unreadable = p.error().to_string();
      out.push_back(std::move(meta));
      continue;
    }
    // Counted as `projects stats` counts: a card the reader refuses is unreadable, not uncounted.
    const tessomar_project::MetaStats s =
        tessomar_project::with_unreadable(p->meta_stats(), p->uncounted_files(), p->root());
    ProjectMeta meta;
    meta.root = root;
    meta.title = p->title();
    meta.stats = {s.chars, s.cards, s.folders, s.uncounted, s.unreadable};
    meta.author = p->author();
    meta.default_card_format = p->default_card_format();
    // The later of the two files' times wins; a file whose time cannot be read is passed over.
    for (const char* file : {"tree.yaml", "project.yaml"}) {
      std::optional<std::uint64_t> t = mtime_ms(fs::path(root) / ".tessomar" / file);
      if (t && (!meta.updated_at_ms || *t > *meta.updated_at_ms)) meta.updated_at_ms = t;
    }
    out.push_back(std::move(meta));
  }
  return out;
}

bool projects_registry_is_empty() {
  Result<Store> store = open_active_at(tessomar_common::root());
  if (!store) return false;
  return store->projects().empty();
}

}  // namespace tessomar_workspace
