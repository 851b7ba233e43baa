/*
 * Checks and carries out permanent deletions, and works out the texts and outcomes of moving
 * several projects to the trash. purge_trash picks a branch by the scope's type, refuses bad names
 * and linked folders first, and only then calls the workspace or project function that deletes.
 * The batch functions touch no files themselves: run_batch gets its move and its library lookup
 * from the caller, and batch_summary counts the errors it left. No state is kept between calls.
 */
#include "desktop/library/trash_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "project/card_trash.h"
#include "project/project.h"
#include "workspace/location.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop::library {

namespace fs = std::filesystem;
using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// A folder on the way to what a purge deletes must be a real folder: a link there would send the
// deletion somewhere the trash does not own.
Status real_folder(const fs::path& folder) {
  // lstat reports on the link itself where stat would report on its target, so a link to a folder
  // is caught here. A missing folder is an error too, carrying the system's reason.
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return Error::sys(errno).wrap(i18n::trf("trash.err_unreachable", {{"path", folder.string()}}));
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    return Error::msg(i18n::trf("trash.err_not_folder", {{"path", folder.string()}}), ErrorKind::invalid);
  }
  return {};
}

// The parent goes first: lstat looks only at the last component without following it, so a linked
// ".tessomar" would go unnoticed when checking the trash folder alone.
Status card_trash_reachable(const std::string& root) {
  const fs::path meta = fs::path(root) / ".tessomar";
  if (Status st = real_folder(meta); !st) return st;
  return real_folder(tessomar_project::restore::trash_dir_at(root));
}

fs::path projects_trash() { return tessomar_workspace::location::projects_dir() / ".trash"; }

}  // namespace

// Each branch validates before it deletes and returns the first error unchanged. The purge-all
// branches pass on the count they are given; the single ones answer 1. A new scope type needs its
// own branch above the final std::get, which throws for anything but OneProject.
Result<std::size_t> purge_trash(const TrashScope& scope) {
  using namespace trash_scope;
  if (std::holds_alternative<AllProjects>(scope)) {
    if (Status st = real_folder(projects_trash()); !st) return std::move(st).error();
    return tessomar_workspace::project_trash_purge_all();
  }
  if (const auto* all = std::get_if<AllCards>(&scope)) {
    if (Status st = card_trash_reachable(all->root); !st) return std::move(st).error();
    return tessomar_project::Project::trash_purge_all_at(all->root);
  }
  if (const auto* card = std::get_if<OneCard>(&scope)) {
    // The entry must pass both tests, as a plain name and as a trash name, before it is joined to
    // any path.
    if (!tessomar_project::restore::safe_name(card->entry) || !tessomar_project::restore::parse_trash_name(card->entry)) {
      return Error::msg(i18n::trf("trash.err_bad_entry", {{"name", card->entry}}), ErrorKind::invalid);
    }
    if (Status st = card_trash_reachable(card->root); !st) return std::move(st).error();
    if (Status st = tessomar_project::Project::trash_purge_one_at(card->root, card->entry); !st) return std::move(st).error();
    return std::size_t{1};
  }
  const auto& project = std::get<OneProject>(scope);
  const fs::path trash = projects_trash();
  if (Status st = real_folder(trash); !st) return std::move(st).error();
  // Only a direct child, named as such: "<trash>/<name>" with a single normal name.
  const fs::path entry(project.trash_dir);
  // For a trash at "/w/.trash", the entry "/w/.trash/a" has that folder as its parent and "a" as
  // its name. "/w/.trash/a/b" is refused, because its parent is "/w/.trash/a".
  const std::string name = entry.filename().string();
  if (!tessomar_common::same_components(entry.parent_path(), trash) || !tessomar_project::restore::safe_name(name)) {
    return Error::msg(i18n::trf("trash.err_not_in_trash", {{"path", project.trash_dir}}), ErrorKind::invalid);
  }
  if (Status st = tessomar_workspace::project_trash_purge_one(project.trash_dir); !st) return std::move(st).error();
  return std::size_t{1};
}

// A text comparison that doesn't consult the disk, so links and ".." are not resolved and callers
// should pass both paths in the same form.
bool takes_open_project(std::string_view target, std::string_view open) {
  if (open.empty()) return false;
  const auto trimmed = [](std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
  };
  target = trimmed(target);
  open = trimmed(open);
  if (target == open) return true;
  // The character after the prefix must be "/", so moving "/w/a" takes "/w/a/b" but not "/w/ab",
  // where that character is "b". A target of "/" is trimmed to nothing and so contains every
  // absolute path.
  return open.size() > target.size() && open.substr(0, target.size()) == target && open[target.size()] == '/';
}

std::string batch_title(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows, const std::string& path) {
  for (const auto& row : rows) {
    if (row.root == path) return row.title;
  }
  const fs::path p(path);
  // "/w/a/" has an empty filename, so its parent "/w/a" supplies "a". For "/" both are empty and
  // the path itself is returned.
  const fs::path last = p.filename().empty() ? p.parent_path().filename() : p.filename();
  if (last.empty()) return path;
  return tessomar_common::utf8::lossy(last.string());
}

// Results keep the order of the work list, one for each entry, and any error an entry brought
// along is cleared before its move.
std::vector<BatchOutcome> run_batch(const std::vector<BatchOutcome>& work,
                                    const std::function<Status(const std::string&)>& move,
                                    const std::function<std::optional<bool>(const BatchOutcome&)>& still_registered) {
  std::vector<BatchOutcome> out;
  out.reserve(work.size());
  for (BatchOutcome one : work) {
    one.error.reset();
    if (Status moved = move(one.path); !moved) {
      // The project counts as moved only once it left the library; a folder that is merely gone
      // while the library still lists it was not moved.
      const std::optional<bool> listed = still_registered(one);
      // No answer from the lookup counts as still listed, so a failure is dropped only when the
      // library definitely no longer has the project.
      if (!listed || *listed) one.error = i18n::error_text(moved.error());
    }
    out.push_back(std::move(one));
  }
  return out;
}

// With 3 outcomes of which 1 has an error, the text names 2 done and 1 failed. An empty list has
// no failures and takes the all-done text with 0.
std::string batch_summary(const std::vector<BatchOutcome>& outcomes) {
  const auto bad = static_cast<std::size_t>(
      std::count_if(outcomes.begin(), outcomes.end(), [](const BatchOutcome& o) { return o.error.has_value(); }));
  const std::size_t ok = outcomes.size() - bad;
  const std::string oks = std::to_string(ok);
  const std::string bads = std::to_string(bad);
  if (bad == 0) return i18n::trf("batch.done_all", {{"n", oks}});
  if (ok == 0) return i18n::trf("batch.done_none", {{"bad", bads}});
  return i18n::trf("batch.done_some", {{"ok", oks}, {"bad", bads}});
}

}  // namespace tessomar_desktop::library
