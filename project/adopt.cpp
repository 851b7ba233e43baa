/*
 * Builds a project's metadata in a hidden folder beside the author's files, then renames it into
 * place. One Staged value carries the state: stage fills it, publish updates it after each step
 * that succeeds, and withdraw reads it to decide what to undo. A failing stage cleans up after
 * itself, but a failing publish leaves that to the caller, who must pass the same Staged to
 * withdraw. The survey stands apart and shares nothing with these steps.
 */
#include "project/adopt.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/fill.h"
#include "common/folder.h"
#include "common/ident.h"
#include "project/busy.h"
#include "project/names.h"
#include "project/setup.h"
#include "project/yaml.h"

namespace tessomar_project::adopt {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;

namespace {

// Shared by the names made below and the sweep in clear_leftovers, so a change here would leave
// folders under the old prefix unswept.
constexpr std::string_view kStagingPrefix = ".tessomar.adopting-";

fs::path fresh_staging_name(const fs::path& folder) {
  return folder / (std::string(kStagingPrefix) + tessomar_common::uuid_v4().substr(0, 8));
}

}  // namespace

// Fills the counts in one pass over the walk. A file whose size is unknown still counts as a file
// but adds 0 bytes.
Survey survey(const fs::path& folder) {
  Survey s;
  s.nodes = walk::walk(folder);
  model::Precheck& c = s.counts;
  for (const walk::FsNode& node : s.nodes) {
    if (node.is_dir) {
      ++c.folders;
      continue;
    }
    ++c.files;
    c.bytes += node.bytes.value_or(0);
    if (std::optional<std::string> format = node_format(node.rel, false)) ++c.formats[*format];
    if (tessomar_common::is_cloud_placeholder(node.abs_in(folder.native()))) ++c.cloud_placeholders;
  }
  c.already_project = setup::is_project_dir(folder);
  // Both limits are exclusive: 5000 files are still within bounds, 5001 are over, and either
  // figure alone is enough.
  c.over_limit = c.files > kOverLimitFiles || c.bytes > kOverLimitBytes;
  return s;
}

Result<Staged> stage(const fs::path& folder, std::string_view title, const TreeFile& tree) {
  fs::path dir = fresh_staging_name(folder);
  // Made in the folder being adopted, as that folder is held: only its own name is looked up.
  auto top = tessomar_common::Folder::open(folder);
  if (!top) return std::move(top).error().wrap("建暂存的 .tessomar 失败");
  if (::mkdirat(top->fd(), dir.filename().c_str(), 0777) != 0) return Error::sys(errno).wrap("建暂存的 .tessomar 失败");
  // Taken before any record is written, so the folder is already held busy when the rename makes
  // it a project.
  Result<tessomar_common::LockHandle> busy = hold_busy_in(dir);
  if (!busy) {
    (void)top->remove_all(dir.filename().string());
    // No Staged exists yet for withdraw to work from, so the new folder is removed directly above.
    return std::move(busy).error();
  }
  Staged staged{dir, {}, std::move(busy).value()};
  staged.record.id = tessomar_common::uuid_v4();
  staged.record.title = std::string(title);
  staged.record.format = "tessomar/2";
  // Only a claim at this point: publish creates the file, and drops the claim if one has appeared
  // by then.
  if (!tessomar_common::exists_nofollow(folder / ".ignore")) staged.record.ignore_owned = true;
  Result<tessomar_common::Folder> made = top->open_below(dir.filename().string());
  Status st = made ? made->create_new("project.yaml", format::yaml_text(staged.record)) : Status(std::move(made).error());
  // Reached with a good status only when the folder was opened, so made holds a value here.
  if (st) st = made->create_new("tree.yaml", format::yaml_text(tree));
  if (!st) {
    withdraw(folder, staged);
    return std::move(st).error().wrap("写暂存的项目元数据失败");
  }
  return staged;
}

Status publish(const fs::path& folder, Staged& staged) {
  const fs::path meta = folder / ".tessomar";
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(folder);
  Status moved = top ? top->move(staged.dir.filename().string(), *top, ".tessomar") : Status(std::move(top).error());
  if (!moved && moved.error().errnum() == EEXIST) {
    // A plain rename replaces an empty folder and refuses any other entry, which is exactly the
    // `.tessomar` an adoption may take over.
    if (::renameat(top->fd(), staged.dir.filename().c_str(), top->fd(), ".tessomar") == 0) {
      // Remembered so that withdraw can put an empty folder back.
      staged.replaced_empty = true;
      moved = {};
    }
  }
  if (!moved)
    return Error::msg(tessomar_common::fill("「{}」里已经有 .tessomar，没有动它。", tessomar_common::shown_path(folder)));
  // Recorded before the `.ignore` step, which can still fail: withdraw must then look for the
  // metadata under its new name.
  staged.dir = meta;
  staged.published = true;
  if (staged.record.ignore_owned != true) return {};
  Result<bool> made = setup::create_ignore_file(folder);
  if (!made) return std::move(made).error().wrap("建 .ignore 失败");
  staged.made_ignore = *made;
  if (*made) return {};
  // Somebody made an `.ignore` meanwhile: it is theirs, not ours.
  staged.record.ignore_owned.reset();
  // The record on disk still claims the file, so it is written again, now inside the published
  // `.tessomar`.
  return format::write_yaml(folder, format::kProjectRecord, staged.record);
}

void withdraw(const fs::path& folder, Staged& staged) {
  if (staged.made_ignore) setup::remove_own_ignore(folder);
  fs::path doomed = staged.dir;
  // Moved and removed through the held folder, never following a link out of it.
  if (auto top = tessomar_common::Folder::open(folder)) {
    if (staged.published) {
      // Moved aside first, so the folder stops being a project in one step.
      doomed = fresh_staging_name(folder);
      // If the move aside fails, the metadata is deleted under its published name instead.
      if (!top->move(staged.dir.filename().string(), *top, doomed.filename().string())) doomed = staged.dir;
      if (staged.replaced_empty) (void)top->make_below(staged.dir.filename().string());
    }
    (void)top->remove_all(doomed.filename().string());
  }
  staged.published = false;
  staged.made_ignore = false;
}

// Goes by name alone and looks at no lock, so it must run before stage: afterwards it would delete
// the folder just staged.
void clear_leftovers(const fs::path& folder) {
  auto top = tessomar_common::Folder::open(folder);
  auto names = top ? top->names() : tessomar_common::Result<std::vector<std::string>>(top.error());
  if (!names) return;
  for (const std::string& name : *names)
    if (name.starts_with(kStagingPrefix)) (void)top->remove_all(name);
}

}  // namespace tessomar_project::adopt
