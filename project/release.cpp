#include "project/release.h"

#include <chrono>
#include <system_error>

#include "common/fill.h"
#include "common/folder.h"
#include "common/ident.h"
#include "project/project.h"
#include "project/setup.h"
#include "project/yaml.h"

namespace tessomar_project::release {

namespace fs = std::filesystem;
using tessomar_common::Error;
using tessomar_common::Result;

Result<Released> release(const fs::path& root) {
  const fs::path meta = root / ".tessomar";
  if (!setup::is_project_dir(root))
    return Error::msg(tessomar_common::fill("「{}」不是砚舟项目，没有什么可以取消管理的。",
                                            tessomar_common::shown_path(root)));
  Released out;
  out.title = setup::dir_title(root);
  // A project.yaml that no longer reads must not keep the author from letting the folder go; only
  // the `.ignore` is then left alone, since nobody can tell whose it is.
  Result<ProjectFile> record = format::read_yaml_strict(meta / "project.yaml");
  if (record) {
    out.id = record->id;
    out.title = record->title;
  }
  Result<tessomar_common::LockHandle> tree_lock = lock_tree_within(root, std::chrono::seconds(2));
  if (!tree_lock) return std::move(tree_lock).error().wrap("另一个砚舟进程正在写这个项目的结构，稍后再试");

  const fs::path aside = root / (".tessomar.releasing-" + tessomar_common::uuid_v4().substr(0, 8));
  tessomar_common::Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root);
  tessomar_common::Status moved =
      top ? top->move(".tessomar", *top, aside.filename().string()) : tessomar_common::Status(std::move(top).error());
  if (!moved)
    return std::move(moved).error().wrap("移走 .tessomar 失败，项目原样未动");
  // Removed through the held root: nothing swapped into the set-aside records leads the removal out.
  if (!top->remove_all(aside.filename().string())) out.leftover = aside;

  if (record && record->ignore_owned == true) out.removed_ignore = setup::remove_own_ignore(root);
  return out;
}

}  // namespace tessomar_project::release
