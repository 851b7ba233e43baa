/*
 * Creates marked placeholder projects, finds them again, and gives one up only after a chain of
 * checks has found no reason to keep it. Creation makes a blank project and then writes a small
 * JSON mark holding the title of that moment, so a later rename shows up as a difference. Giving
 * up goes through place, lock, mark, room key, folder contents and names in that order, and moves
 * the project to the trash last. A sign that the shell is in use is a normal outcome with a
 * reason, while content that cannot be read is an error.
 */
#include "workspace/join_shell.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "collab/replica.h"
#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/notice.h"
#include "common/record_fault.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "project/setup.h"
#include "room/pointer.h"
#include "room/room.h"
#include "workspace/library.h"
#include "workspace/location.h"
#include "workspace/migrate_fs.h"
#include "workspace/project_trash.h"
#include "workspace/templates.h"

namespace tessomar_workspace::join_shell {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Status;

namespace {

// How long giving up a shell waits for the collaboration lock before the shell is reported as
// busy.
constexpr std::chrono::seconds kLockWait{3};

using tessomar_common::shown_path;

// Serves the error messages only; the mark itself is reached by its relative name through a held
// folder, so both spellings have to agree.
fs::path mark_path(const fs::path& root) { return root / ".tessomar" / "joining"; }

// Exact comparison, case included. `.git` and `.tessomar` pass here by name alone; what they store
// is looked at by stored_metadata().
bool is_allowed_name(std::string_view name) {
  for (const char* allowed : {".git", ".ignore", ".tessomar", ".DS_Store", ".gitignore", ".localized"}) {
    if (name == allowed) return true;
  }
  return false;
}

// Whether anything stands at `rel` below the held project folder `top` (no link followed on the
// way, a link at the name itself counts), or the system's error when it cannot be told.
Result<bool> present(const tessomar_common::Folder& top, std::string_view rel) {
  std::string name;
  Result<tessomar_common::Folder> holder = top.holding(rel, false, name);
  if (!holder) {
    // A missing folder on the way, such as no `.git` at all, means the entry is absent. Other
    // errors are passed on and not taken for absence.
    if (holder.error().errnum() == ENOENT) return false;
    return std::move(holder).error();
  }
  struct stat st{};
  // Following links here would make a dangling link answer ENOENT and pass for nothing there.
  if (::fstatat(holder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  return Error::sys(errno);
}

Error cannot_tell(Error cause, const fs::path& place) {
  return std::move(cause).wrap(fill("查不了 {}（读不清就不敢收）", shown_path(place)));
}

// Lines starting with `#` (the header) or `^` (the peeled target of the tag above) name no
// reference of their own, so a file holding only these counts as empty. Text that is not UTF-8 is
// an error, not an absence of references.
Result<bool> packed_refs_hold_a_reference(const tessomar_common::Folder& git, const fs::path& file) {
  Result<std::string> text = git.read("packed-refs", tessomar_common::file_bound::kIndex);
  if (!text) return std::move(text).error().wrap(fill("读不了 {}", shown_path(file)));
  if (!tessomar_common::utf8::is_valid(*text)) return tessomar_common::not_utf8_error().wrap(fill("读不了 {}", shown_path(file)));
  for (std::string_view line : tessomar_common::utf8::lines(*text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = tessomar_common::utf8::trim(line);
    if (!t.empty() && t.front() != '#' && t.front() != '^') return true;
  }
  return false;
}

}  // namespace

std::string encode_mark(const Mark& mark) {
  // The replace handler turns invalid UTF-8 in the title into U+FFFD, where the default handler
  // would throw.
  nlohmann::ordered_json j{{"title", mark.title}, {"named_by_author", mark.named_by_author}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<Mark> decode_mark(std::string_view text) {
  using namespace tessomar_common::strict_json;
  Result<Value> value = parse(text);
  if (!value) return std::move(value).error();
  Result<Record> rec = Record::read(*value, "Mark", {"title", "named_by_author"}, Unknown::skip);
  if (!rec) return std::move(rec).error();
  Result<std::string> title = rec->required_string("title");
  if (!title) return std::move(title).error();
  // bool_or() alone would read an absent member as false, that is as not named by the author, and
  // an incomplete mark could then lead to the trash.
  if (!rec->get("named_by_author")) return rec->missing("named_by_author");
  Result<bool> named = rec->bool_or("named_by_author", false);
  if (!named) return std::move(named).error();
  return Mark{std::move(title).value(), *named};
}

Result<fs::path> create_join_shell(const fs::path& parent, std::string_view title, bool named_by_author) {
  const fs::path data_root = tessomar_common::root();
  Result<fs::path> made = create_project_unique_at(data_root, parent, title, "blank");
  if (!made) return made;
  const fs::path& project = *made;
  // Reading the metadata, opening the folder and writing the mark share one status, so a failure
  // in any of the three leads to the same clean-up below.
  Status written = [&]() -> Status {
    Result<tessomar_project::ProjectFile> meta = tessomar_project::read_meta(project);
    if (!meta) return std::move(meta).error();
    Result<tessomar_common::Folder> top = tessomar_common::Folder::open(project);
    if (!top) return std::move(top).error();
    // The mark takes the title from the metadata, not from the argument: abandon_join_shell_at()
    // compares these two, and any difference made during creation would later look like a rename.
    return top->write(".tessomar/joining", encode_mark({meta->title, named_by_author}), false);
  }();
  if (written) return made;
  // An unmarked empty project would look like one of the author's own; it must not stay.
  Status trashed = project_trash_at(data_root, project);
  if (trashed) return std::move(written).error().wrap("入伙标记写不下——已把刚建的空项目收回");
  return std::move(written).error().wrap(fill("入伙标记写不下，回收刚建的空项目也失败（{}）·请手动删除 {}",
                                              trashed.error().to_string(), shown_path(project)));
}

bool is_join_shell(const fs::path& root) {
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(root);
  // A folder that is gone is no shell, but one that exists and cannot be opened, say for lack of
  // permission, counts as one.
  if (!top) return top.error().errnum() != ENOENT;
  Result<bool> marked = present(*top, ".tessomar/joining");
  return !marked || *marked;
}

// These are candidates only: folders whose mark could not be looked at are among them, and
// abandon_join_shell_at() decides again under the lock.
std::vector<fs::path> scan_join_shells() {
  std::vector<fs::path> out;
  for (const ProjectMeta& meta : projects_list_at(tessomar_common::root())) {
    if (is_join_shell(meta.root)) out.emplace_back(meta.root);
  }
  return out;
}

Result<Abandon> abandon_join_shell(const fs::path& shell) {
  return abandon_join_shell_at(tessomar_common::root(), shell);
}

Result<Abandon> abandon_join_shell_at(const fs::path& data_root, const fs::path& shell) {
  if (!migrate_fs::is_within(shell, location::projects_dir_at(data_root)))
    return Abandon::kept_for(Abandon::Reason::OutsideRoot);
  // Looked at before the lock is taken: taking it creates `.tessomar/crdt/lock`, which must never
  // be written through a link to somewhere else.
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(shell);
  if (!top) return std::move(top).error().wrap(fill("打不开项目目录：{}", shown_path(shell)));
  // Only ELOOP, the answer for a symbolic link, ends the call here; other failures to open the
  // folder are left to the mark check below.
  if (Result<tessomar_common::Folder> meta = top->open_below(".tessomar"); !meta && meta.error().errnum() == ELOOP)
    return Error::msg(fill("项目元数据目录是符号链接·拒绝当作入伙空壳处理：{}", shown_path(shell)));
  // The handle lives until the function returns, so the checks and the move to the trash happen
  // under one and the same lock.
  Result<tessomar_common::LockHandle> lock = tessomar_collab::Replica::lock_for(shell, kLockWait);
  if (!lock) return Abandon::kept_for(Abandon::Reason::Busy, lock.error().to_string());

  fs::path mark_file = mark_path(shell);
  Result<bool> marked = present(*top, ".tessomar/joining");
  if (!marked) return std::move(marked).error().wrap(fill("查入伙标记失败：{}", shown_path(mark_file)));
  if (!*marked) return Abandon::kept_for(Abandon::Reason::NoMark);
  Result<tessomar_common::Folder> records = top->open_below(".tessomar");
  Result<std::string> mark_text =
      records ? records->read("joining", tessomar_common::file_bound::kRecord) : Result<std::string>(records.error());
  if (mark_text && !tessomar_common::utf8::is_valid(*mark_text)) mark_text = tessomar_common::not_utf8_error();
  if (!mark_text) return std::move(mark_text).error().wrap(fill("读入伙标记失败：{}", shown_path(mark_file)));
  // From here a mark is known to exist, so one that cannot be read or decoded is an error and not
  // NoMark.
  Result<Mark> mark = decode_mark(*mark_text);
  if (!mark) return std::move(mark).error().wrap(fill("入伙标记内容不认得：{}", shown_path(mark_file)));

  auto pointer = tessomar_room::RoomPointer::read(shell);
  if (!pointer) return std::move(pointer).error();
  if (*pointer) {
    auto room = tessomar_room::Room::load(**pointer);
    if (!room) return std::move(room).error();
    // Only a key for the room's current epoch keeps the shell here; a missing pointer, a missing
    // room or a room without that key lets the checks go on.
    if (*room && (*room)->key_at((*room)->epoch())) return Abandon::kept_for(Abandon::Reason::KeyReceived);
  }

  // Both lookups finish before either answer is used, so an error in the second is reported even
  // when the first has already found something.
  Result<std::optional<std::string>> extra = unexpected_entry(shell);
  if (!extra) return std::move(extra).error();
  Result<std::optional<std::string>> stored = stored_metadata(shell);
  if (!stored) return std::move(stored).error();
  if (*extra) return Abandon::kept_for(Abandon::Reason::HasContent, **extra);
  if (*stored) return Abandon::kept_for(Abandon::Reason::HasContent, **stored);
  if (mark->named_by_author) return Abandon::kept_for(Abandon::Reason::Named);

  Result<tessomar_project::ProjectFile> meta = tessomar_project::read_meta(shell);
  if (!meta) return std::move(meta).error().wrap(fill("读不到项目元数据，不敢当空壳处理：{}", shown_path(shell)));
  // The author may have renamed the project without the mark knowing: mark title "A" against
  // metadata title "B" keeps the shell.
  if (meta->title != mark->title) return Abandon::kept_for(Abandon::Reason::Named);

  Status trashed = project_trash_at(data_root, shell);
  if (!trashed) return std::move(trashed).error();
  return Abandon::trashed_with(mark->title);
}

Result<std::optional<std::string>> unexpected_entry(const fs::path& shell) {
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(shell);
  Result<std::vector<std::string>> names = top ? top->names() : Result<std::vector<std::string>>(top.error());
  if (!names) return std::move(names).error().wrap(fill("读不了项目目录：{}", shown_path(shell)));
  // A running minimum makes the answer independent of directory order: "b.md", ".git" and "a.md"
  // give "a.md". Only allowed names, or none, give nullopt.
  std::optional<std::string> smallest;
  for (const std::string& entry : *names) {
    std::string name = tessomar_common::utf8::lossy(entry);
    if (!is_allowed_name(name) && (!smallest || name < *smallest)) smallest = std::move(name);
  }
  return smallest;
}

Result<std::optional<std::string>> stored_metadata(const fs::path& shell) {
  Result<tessomar_common::Folder> top = tessomar_common::Folder::open(shell);
  if (!top) return cannot_tell(std::move(top).error(), shell);
  // Git can keep references in this file alone while `refs/heads` is empty, so looking at the
  // folders would not be enough.
  fs::path packed = shell / ".git" / "packed-refs";
  Result<bool> has_packed = present(*top, ".git/packed-refs");
  if (!has_packed) return cannot_tell(std::move(has_packed).error(), packed);
  if (*has_packed) {
    Result<tessomar_common::Folder> git = top->open_below(".git");
    if (!git) return cannot_tell(std::move(git).error(), packed);
    Result<bool> refs = packed_refs_hold_a_reference(*git, packed);
    if (!refs) return std::move(refs).error();
    if (*refs) return std::optional<std::string>(".git/packed-refs");
  }
  // An absent folder and an empty one both mean nothing stored; a single entry of whatever kind is
  // enough to report the place.
  for (const char* rel : {".tessomar/trash", ".tessomar/snapshots", ".git/refs/heads", ".git/refs/tags"}) {
    fs::path place = shell / rel;
    Result<bool> here = present(*top, rel);
    if (!here) return cannot_tell(std::move(here).error(), place);
    if (!*here) continue;
    Result<tessomar_common::Folder> folder = top->open_below(rel);
    Result<std::vector<std::string>> names = folder ? folder->names() : Result<std::vector<std::string>>(folder.error());
    if (!names) return std::move(names).error().wrap(fill("读不了 {}", shown_path(place)));
    if (!names->empty()) return std::optional<std::string>(rel);
  }
  return std::optional<std::string>();
}

std::optional<std::string> sweep_one(const fs::path& shell) {
  Result<Abandon> outcome = abandon_join_shell(shell);
  if (!outcome) {
    tessomar_common::notice::post(
        fill("扫入伙空壳：{} 这一个没能处理（{}）", shown_path(shell), outcome.error().to_string()));
    return std::nullopt;
  }
  // The text is a title only for a trashed shell; for a kept one it may be a found name or a lock
  // error, which must not be returned as a title.
  if (outcome->trashed) return std::move(outcome->text);
  return std::nullopt;
}

}  // namespace tessomar_workspace::join_shell
