/*
 * Lists, restores and purges what lies in the trash folder. An item's path passes through
 * trash_dir_within, which accepts only direct children of the trash, before the item is moved or
 * deleted. The listing merges the store's rows with project folders found on disk, and the lookup
 * and both purge entry points build on it. Restoring moves the folder first and commits to the
 * store afterwards, trying to move it back if the commit fails; purging deletes the folder first
 * and its row second.
 */
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "project/project.h"
#include "project/setup.h"
#include "workspace/location.h"
#include "workspace/migrate_fs.h"
#include "workspace/project_trash.h"

namespace tessomar_workspace {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

using tessomar_common::shown_path;

// The name without the "<deletion time>-" the trash put in front (at least 10 ASCII digits).
std::string without_time_prefix(const std::string& name) {
  // Only the first dash counts: "1700000000000-my-book" gives "my-book". "2024-notes" stays whole,
  // because four digits are too few to be a deletion time.
  std::size_t dash = name.find('-');
  if (dash == std::string::npos || dash < 10) return name;
  for (std::size_t i = 0; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return name;
  }
  return name.substr(dash + 1);
}

fs::path trash_folder(const fs::path& data_root) { return location::projects_dir_at(data_root) / ".trash"; }

}  // namespace

Result<fs::path> trash_dir_within(const fs::path& data_root, std::string_view item) {
  fs::path p{std::string(item)};
  struct stat st{};
  // The link test has to come before canonical, which would resolve a link to its target and hide
  // that it was one.
  if (::lstat(p.c_str(), &st) != 0)
    return Error::sys(errno).wrap(fill("回收站项不存在（可能被手动删除）：{}", item));
  if (S_ISLNK(st.st_mode)) return Error::msg(fill("回收站项无效（符号链接）：{}", item));
  std::error_code ec;
  fs::path canon = fs::canonical(p, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("回收站项不可访问：{}", item));
  fs::path trash = fs::canonical(trash_folder(data_root), ec);
  if (ec || !migrate_fs::is_within(canon, trash)) return Error::msg(fill("只能操作回收站内的项目：{}", item));
  if (migrate_fs::same_dir(canon, trash)) return Error::msg(fill("这是回收站本身，不是回收站里的某一项：{}", item));
  // Both sides are canonical, so comparing the parent is enough: ".trash/x" passes, while
  // ".trash/x/notes" has ".trash/x" as its parent and is refused.
  if (canon.parent_path() == trash) return canon;
  return Error::msg(fill("这是回收站里某一项的内部路径，不是那一项本身：{}", item));
}

Result<std::vector<TrashedProject>> project_trash_list() { return project_trash_list_at(tessomar_common::root()); }

Result<std::vector<TrashedProject>> project_trash_list_at(const fs::path& data_root) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error();
  Result<std::vector<TrashedProject>> rows = store->project_trash_list();
  if (!rows) return std::move(rows).error();
  std::set<std::string> recorded;
  std::vector<TrashedProject> out;
  for (TrashedProject& row : *rows) {
    // The path is noted before the row is moved from, so the disk scan below does not list the
    // same folder twice. A row whose folder has vanished is left out of the result but stays in
    // the store.
    recorded.insert(row.trash_dir);
    if (tessomar_common::exists_nofollow(row.trash_dir)) out.push_back(std::move(row));
  }
  std::error_code ec;
  // A missing trash folder or a read error ends the scan without failing the call; the entries
  // gathered so far are still returned.
  for (fs::directory_iterator it(trash_folder(data_root), ec), end; !ec && it != end; it.increment(ec)) {
    std::string text = shown_path(it->path());
    if (recorded.contains(text)) continue;
    // A link placed in the trash is never taken for a project folder.
    std::error_code type_ec;
    fs::file_status st = it->symlink_status(type_ec);
    if (type_ec || !fs::is_directory(st) || !tessomar_project::setup::is_project_dir(it->path())) continue;
    std::string title =
        tessomar_common::strip_pkg_ext(without_time_prefix(tessomar_common::utf8::lossy(it->path().filename().string())));
    // No row describes this folder, so the title comes from its name and the last field is 0.
    out.push_back({text, title, 0});
  }
  return out;
}

// Canonical paths are compared, so the item and the recorded path may be spelled differently. An
// invalid item, a listing that fails and a missing entry all give nullopt.
std::optional<TrashedProject> project_trash_lookup_at(const fs::path& data_root, std::string_view item) {
  Result<fs::path> valid = trash_dir_within(data_root, item);
  if (!valid) return std::nullopt;
  Result<std::vector<TrashedProject>> list = project_trash_list_at(data_root);
  if (!list) return std::nullopt;
  for (TrashedProject& entry : *list) {
    std::error_code ec;
    fs::path c = fs::canonical(entry.trash_dir, ec);
    if (!ec && c == *valid) return std::move(entry);
  }
  return std::nullopt;
}

Result<fs::path> project_trash_restore(std::string_view item) {
  return project_trash_restore_at(tessomar_common::root(), item);
}

Result<fs::path> project_trash_restore_at(const fs::path& data_root, std::string_view item) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error().wrap("元数据库不可用·无法还原");
  Result<fs::path> valid = trash_dir_within(data_root, item);
  if (!valid) return std::move(valid).error();
  std::error_code ec;
  // The item must open as a project before anything is moved, so one that does not stays in the
  // trash.
  if (!fs::is_directory(*valid, ec) || !tessomar_project::setup::is_project_dir(*valid) ||
      !tessomar_project::Project::open_impl(*valid, true))
    return Error::msg(fill("回收站项不是可打开的项目：{}", item));

  fs::path item_path{std::string(item)};
  std::string name = item_path.has_filename() ? tessomar_common::utf8::lossy(item_path.filename().string())
                                              : tessomar_common::pkg_dir_name("project");
  name = without_time_prefix(name);
  fs::path projects_root = location::projects_dir_at(data_root);
  fs::create_directories(projects_root, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("建项目库目录失败：{}", shown_path(projects_root)));

  fs::path dest = projects_root / name;
  if (tessomar_common::exists_nofollow(dest)) {
    auto [stem, ext] = tessomar_common::split_pkg_ext(name);
    bool found = false;
    // A taken "book" leads to "book-2", "book-3" and so on up to 9999, and then to a name with the
    // current milliseconds. None of these is reserved; move_dir_noting refuses a target that
    // exists by the time of the move.
    for (int j = 2; j <= 9999 && !found; ++j) {
      dest = projects_root / fill("{}-{}{}", stem, j, ext);
      found = !tessomar_common::exists_nofollow(dest);
    }
    if (!found) dest = projects_root / fill("{}-{}{}", stem, tessomar_common::now_ms(), ext);
  }

  // The rows are read before the move, so a failure here leaves the item untouched in the trash.
  Result<std::vector<TrashedProject>> rows = store->project_trash_list();
  if (!rows) return std::move(rows).error();
  std::optional<std::string> title;
  for (const TrashedProject& row : *rows) {
    if (row.trash_dir == item) {
      title = row.title;
      break;
    }
  }
  if (!title) title = tessomar_project::setup::dir_title(dest);

  bool whole_restored = false;
  Status moved = move_dir_noting(item_path, dest, whole_restored);
  if (!moved && !whole_restored) return std::move(moved).error().wrap(fill("还原移回失败：{}", item));
  std::string id;
  // The id is read from the folder at its new place. If that fails the id stays empty and the
  // restore goes on.
  if (Result<tessomar_project::ProjectFile> meta = tessomar_project::read_meta(dest)) id = meta->id;
  Status commit = store->restore_commit(item, shown_path(dest), *title, id);
  if (!commit) {
    // If remains stayed in the trash they block the way back, so the error in moved serves as the
    // rollback result. Otherwise the folder returns to its old trash path, time prefix included.
    Status back = whole_restored ? moved : move_dir(dest, item_path);
    if (!back) {
      tessomar_common::notice::post(fill("警告：还原登记失败且目录回滚失败（{}）·项目在 {} 待手动恢复",
                                         back.error().to_string(), shown_path(dest)));
    }
    return std::move(commit).error().wrap("还原登记失败·已尝试移回回收站");
  }
  // The whole project is back and registered; only the remains in the trash need a hand.
  if (!moved) return std::move(moved).error().wrap(fill("已还原，但回收站里的原目录没能删干净，请手动删除：{}", item));
  return dest;
}

Status project_trash_purge_one(std::string_view item) {
  return project_trash_purge_one_at(tessomar_common::root(), item);
}

Status project_trash_purge_one_at(const fs::path& data_root, std::string_view item) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error().wrap("元数据库不可用·无法彻底删除");
  Result<fs::path> valid = trash_dir_within(data_root, item);
  if (!valid) return std::move(valid).error();
  // Lying in the trash is not enough: the item must also be listed, either by a row or as a
  // recognised project folder, so an unrelated folder there is refused.
  if (!project_trash_lookup_at(data_root, item)) return Error::msg(fill("回收站里没有这一项：{}", item));
  return purge_item(*store, data_root, item);
}

Result<std::size_t> project_trash_purge_all() { return project_trash_purge_all_at(tessomar_common::root()); }

Result<std::size_t> project_trash_purge_all_at(const fs::path& data_root) {
  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error().wrap("元数据库不可用·无法清空回收站");
  Result<std::vector<TrashedProject>> list = project_trash_list_at(data_root);
  if (!list) return std::move(list).error();
  std::size_t count = 0;
  for (const TrashedProject& entry : *list) {
    // An entry that fails is not counted and does not stop the others, so the result can be
    // smaller than the listing.
    if (purge_item(*store, data_root, entry.trash_dir)) ++count;
  }
  return count;
}

Status purge_item(Store& store, const fs::path& data_root, std::string_view item) {
  // The check is made here as well because project_trash_purge_all_at passes on listed paths
  // without validating them.
  Result<fs::path> valid = trash_dir_within(data_root, item);
  if (!valid) return std::move(valid).error();
  Status removed = migrate_fs::remove_tree(*valid);
  if (!removed) return std::move(removed).error().wrap(fill("彻底删除失败：{}", shown_path(*valid)));
  // The folder is gone already; a row that cannot be deleted now only hides from the listing.
  for (const std::string& key : {std::string(item), shown_path(*valid)}) {
    // The row may hold the path as passed or in canonical form, so both are tried; a key without a
    // row deletes nothing.
    if (auto del = store.db().prepare("DELETE FROM project_trash WHERE trash_dir=?1")) (void)del->bind(1, key).run();
  }
  return {};
}

}  // namespace tessomar_workspace
