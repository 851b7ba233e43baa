/*
 * Reduces all that a backup status says about a project to one cloud flag. For each project it
 * gathers findings under the root and, where it differs, the canonical root: first the matching
 * book row, then the off and skipped lists. The first project with more than one finding ends the
 * run and its root is returned instead of the map. The lookups hold views and pointers into the
 * arguments, so they are only good within the call.
 */
#include "desktop/library/cloud_flags.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace tessomar_desktop::library {

std::variant<ProjectFlags, std::string> project_flags(const std::vector<tessomar_workspace::projects::ProjectMeta>& projects,
                                                      const std::vector<std::string>& canonical_roots,
                                                      const BackupMarks& marks) {
  ProjectFlags flags;
  if (!marks.enabled) {
    for (const auto& p : projects) flags[p.root] = {CloudFlag::off, std::nullopt};
    return flags;
  }
  // A path listed twice in `books`: the later row wins.
  std::map<std::string_view, const BackupMarks::Book*> index;
  for (const BackupMarks::Book& b : marks.books) index[b.path] = &b;
  const std::set<std::string_view> off(marks.off.begin(), marks.off.end());
  const std::set<std::string_view> skipped(marks.skipped.begin(), marks.skipped.end());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    std::vector<std::string_view> keys{projects[i].root};
    if (i < canonical_roots.size() && canonical_roots[i] != projects[i].root) keys.push_back(canonical_roots[i]);
    std::vector<ProjectFlag> found;
    const BackupMarks::Book* matched = nullptr;
    auto has = [&](CloudFlag f) {
      return std::any_of(found.begin(), found.end(), [f](const ProjectFlag& x) { return x.flag == f; });
    };
    for (std::string_view key : keys) {
      if (auto it = index.find(key); it != index.end() && !(matched && *matched == *it->second)) {
        const BackupMarks::Book& b = *it->second;
        if (b.state == CloudFlag::on) {
          found.push_back({CloudFlag::on, b.collaborators});
        } else {
          found.push_back({b.state == CloudFlag::off ? CloudFlag::off : CloudFlag::unknown, std::nullopt});
        }
        matched = &b;
      }
      // A row that says off and the off list agree, so they count once; a row that says on plus
      // the off list makes two findings, a conflict.
      if (off.contains(key) && !has(CloudFlag::off)) found.push_back({CloudFlag::off, std::nullopt});
      if (skipped.contains(key) && !has(CloudFlag::skipped)) found.push_back({CloudFlag::skipped, std::nullopt});
    }
    if (found.size() > 1) return projects[i].root;
    // A project that nothing mentions gets the default flag, unknown.
    flags[projects[i].root] = found.empty() ? ProjectFlag{} : found.front();
  }
  return flags;
}

}  // namespace tessomar_desktop::library
