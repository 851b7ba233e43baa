/*
 * Moves a project folder into the trash and records it in the active store, in an order that lets
 * a failed record be undone. project_trash_at checks the folder, finds a title, picks a free name
 * with unique_trash_dest, moves the folder and then commits; if the commit fails it tries to move
 * the folder back. The move helpers rename where they can, and copy and then delete across
 * volumes. whole_at_dst carries the one mixed result between them: the copy is complete but the
 * source could not be fully removed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/clock.h"
#include "common/fill.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/utf8.h"
#include "platform/fs.h"
#include "project/project.h"
#include "project/setup.h"
#include "workspace/location.h"
#include "workspace/migrate_fs.h"
#include "workspace/project_trash.h"
#include "workspace/root_guard.h"

namespace tessomar_workspace {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

using tessomar_common::shown_path;

bool opens_as_project(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec) || !tessomar_project::setup::is_project_dir(dir)) return false;
  return tessomar_project::Project::open_impl(dir, true).ok();
}

}  // namespace

Status project_trash(const fs::path& path) { return project_trash_at(tessomar_common::root(), path); }

Status project_trash_at(const fs::path& data_root, const fs::path& path) {
  struct stat st{};
  // lstat sees the link itself. The canonical call below follows links, so without this test a
  // link's target would be moved instead.
  if (::lstat(path.c_str(), &st) != 0)
    return Error::sys(errno).wrap(fill("项目不存在或不可访问：{}", shown_path(path)));
  if (S_ISLNK(st.st_mode))
    return Error::msg(fill("项目根是符号链接·为防误删其指向的项目·拒绝删除：{}", shown_path(path)));
  std::error_code ec;
  fs::path canon = fs::canonical(path, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("项目不存在或不可访问：{}", shown_path(path)));
  if (!opens_as_project(canon)) return Error::msg(fill("不是可打开的砚舟项目，拒绝删除：{}", shown_path(canon)));

  Result<Store> store = open_active_at(data_root);
  if (!store) return std::move(store).error().wrap("元数据库不可用·无法安全删除");

  fs::path trash = location::projects_dir_at(data_root) / ".trash";
  // A failure here, such as a trash folder that does not exist yet, only skips the check; the
  // folder is created further down.
  fs::path trash_canon = fs::canonical(trash, ec);
  if (!ec && migrate_fs::is_within(canon, trash_canon))
    return Error::msg(fill("该项目已在回收站，无需重复删除：{}", shown_path(canon)));

  // Both spellings are kept, because the project may be registered under the path as given rather
  // than the canonical one. The title lookup tries both and trash_commit receives both.
  std::string canon_text = shown_path(canon);
  std::string given_text = shown_path(path);
  // The title is read without opening the project writable: a project on its way to the trash
  // must not get its tree record rewritten.
  std::optional<std::string> title = store->registered_title(canon_text);
  if (!title) title = store->registered_title(given_text);
  if (!title) {
    if (Result<tessomar_project::ProjectFile> meta = tessomar_project::read_meta(canon)) title = meta->title;
  }
  if (!title) title = tessomar_project::setup::dir_title(canon);

  fs::create_directories(trash, ec);
  if (ec) return Error::sys(ec.value()).wrap(fill("建回收站目录失败：{}", shown_path(trash)));
  auto deleted_ms = static_cast<std::int64_t>(tessomar_common::now_ms());
  std::string name = canon.has_filename() ? tessomar_common::utf8::lossy(canon.filename().string())
                                          : tessomar_common::pkg_dir_name("project");
  fs::path dest = unique_trash_dest(trash, deleted_ms, name);
  bool whole_in_trash = false;
  Status moved = move_dir_noting(canon, dest, whole_in_trash);
  if (!moved && !whole_in_trash) return std::move(moved).error().wrap(fill("移入回收站失败：{}", canon_text));

  // A copy across volumes whose source could not be removed entirely still put the whole project
  // into the trash: it is recorded there, so the library never points at the damaged remains.
  Status commit = store->trash_commit(shown_path(dest), canon_text, given_text, *title, deleted_ms);
  if (!commit) {
    // With whole_in_trash set nothing is moved back, since remains still occupy the original
    // place. The error in moved then stands in for the rollback result, and the notice says where
    // the whole copy lies.
    Status back = whole_in_trash ? moved : move_dir(dest, canon);
    if (!back) {
      tessomar_common::notice::post(fill("警告：回收站登记失败且目录回滚失败（{}）·项目在 {} 待手动恢复",
                                         back.error().to_string(), shown_path(dest)));
    }
    return std::move(commit).error().wrap("回收站登记失败·已尝试还原目录");
  }
  if (!moved) return std::move(moved).error().wrap(fill("已移入回收站，但原位置没能删干净，请手动删除：{}", canon_text));
  return {};
}

// With deletion time 1700000000000, "book" becomes "1700000000000-book", then
// "1700000000000-book-2" and so on up to 9999; the number goes before a package extension. The
// last resort uses the process id and is not tested for existence. The name is not reserved here,
// so the move must still refuse an existing target.
fs::path unique_trash_dest(const fs::path& trash_folder, std::int64_t deleted_ms, std::string_view name) {
  fs::path first = trash_folder / fill("{}-{}", deleted_ms, name);
  if (!tessomar_common::exists_nofollow(first)) return first;
  auto [stem, ext] = tessomar_common::split_pkg_ext(name);
  for (int i = 2; i <= 9999; ++i) {
    fs::path p = trash_folder / fill("{}-{}-{}{}", deleted_ms, stem, i, ext);
    if (!tessomar_common::exists_nofollow(p)) return p;
  }
  return trash_folder / fill("{}-{}-{}{}", deleted_ms, stem, static_cast<long>(::getpid()), ext);
}

Status move_dir(const fs::path& src, const fs::path& dst) {
  bool whole_at_dst = false;
  return move_dir_noting(src, dst, whole_at_dst);
}

Status move_dir_noting(const fs::path& src, const fs::path& dst, bool& whole_at_dst) {
  whole_at_dst = false;
  std::error_code ec;
  if (fs::exists(dst, ec)) return Error::msg(fill("移动目标已存在·拒绝（防覆盖既有项目）：{}", shown_path(dst)));
  if (platform::rename_noreplace(src.c_str(), dst.c_str()) == 0) return {};
  int err = errno;
  if (err == ENOENT) return Error::sys(err).wrap(fill("移动源不存在：{}", shown_path(src)));
  // Only another volume calls for copying; any other refusal (a target inside the source, a busy
  // or protected folder, a name that appeared meanwhile) is reported as it is.
  if (err != EXDEV) return Error::sys(err).wrap(fill("移动失败：{} → {}", shown_path(src), shown_path(dst)));
  // mkdir fails on an existing name, so the copy starts in a folder made here, and the cleanup
  // after a failed copy removes only that folder.
  if (::mkdir(dst.c_str(), 0777) != 0) return Error::sys(errno).wrap(fill("占位目标目录失败：{}", shown_path(dst)));
  Result<migrate_fs::CopyOutcome> copied = migrate_fs::copy_dir_contents(src, dst, [] { return false; });
  if (!copied) {
    (void)migrate_fs::remove_tree(dst);
    return std::move(copied).error().wrap(fill("跨盘拷贝失败：{} → {}", shown_path(src), shown_path(dst)));
  }
  // The source is deleted only after a complete copy. A failure may leave it partly deleted, so
  // from here on the destination is the copy to keep, and the flag tells the caller so.
  Status removed = migrate_fs::remove_tree(src);
  whole_at_dst = !removed;
  if (!removed) return std::move(removed).error().wrap(fill("删除源目录失败（拷贝已完成）：{}", shown_path(src)));
  return {};
}

Status guard_init_root(const fs::path& path) {
  return guard_init_root_with(path, location::projects_dir_at(tessomar_common::root()));
}

}  // namespace tessomar_workspace
