#pragma once
// File-system work for moving whole project folders: a cancellable copy that refuses symbolic
// links, the file list of a folder, the comparison of two folders, a guarded removal of an old
// project folder, and the path tests (same folder, inside a folder) the library features share.
// Symbolic links inside a project are never followed, copied or counted: wherever one is met the
// operation stops with an error naming it, for the author to deal with by hand.
// Everything blocks and runs on the caller's (background) thread; nothing takes a lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tessomar_workspace::migrate_fs {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;

// Asked before each entry of a copy: true stops the copy.
using CancelTest = std::function<bool()>;

struct CopyOutcome {
  bool cancelled = false;  // the cancel test stopped the copy; what was copied stays
};

// (path relative to the listed folder, size in bytes), one per file below the folder; folders
// themselves are not listed.
using FileList = std::vector<std::pair<fs::path, std::uint64_t>>;

// Copies everything inside `src` into the existing folder `dst`: folders recursively, files with
// their permission bits (replacing a file already there). A symbolic link stops the copy with
// "项目内含符号链接，拒绝迁移（请手动处理）：{link}"; a failed file copy is "拷贝文件失败：{file}".
Result<CopyOutcome> copy_dir_contents(const fs::path& src, const fs::path& dst, const CancelTest& cancel);

// Appends the files below `dir` with paths relative to `base`. A symbolic link is the error
// "目录含符号链接：{link}".
Status collect(const fs::path& base, const fs::path& dir, FileList& out);
// The file list of `dir`, sorted by path (component by component), then by size.
Result<FileList> rel_sizes(const fs::path& dir);
// Whether both folders hold the same relative files with the same sizes; otherwise
// "源与目标文件集不一致（缺失 / 多余 / 大小不符）". Contents are not read: a cheap first test.
Status verify_copy(const fs::path& src, const fs::path& copy);
// verify_copy, then the SHA-256 of every file compared; a file whose bytes differ is the error
// "源与目标内容不一致：{relative path}". The check that must pass before an original is removed.
Status verify_content(const fs::path& src, const fs::path& copy);

// Removes an old project folder whose copy is in place. It is first renamed aside, in one step, to
// `.tessomar-removing-<name>` in its folder, so a removal cut short leaves no half project where the
// author looks, only that hidden folder, which a later call for the same folder clears (also when
// `old_root` itself is gone by then). The original is kept while it is no project
// ("源已非项目目录，跳过删除：{path}") or no longer equals its copy (the verify_content error);
// "删除旧副本失败：{path}" when it cannot be removed. Links inside are removed, never followed.
Status remove_old_copy(const fs::path& old_root, const fs::path& copy);

// The registry text of a folder: its canonical form, or the path as given, invalid UTF-8 replaced.
std::string canonical_key(const fs::path& path);
// The canonical form, also for paths that do not exist yet: the nearest existing ancestor made
// canonical, followed by the remaining names; else the lexical normal form.
fs::path canon_for_compare(const fs::path& path);
// "." dropped, ".." removing the name before it (kept when there is none), on the text alone.
fs::path lexical_normalize(const fs::path& path);
// Whether both paths name the same folder: canonical (else lexical) forms compared by components.
bool same_dir(const fs::path& a, const fs::path& b);
// Whether `path` is `folder` or lies inside it, by components of canonical (else lexical) forms.
bool is_within(const fs::path& path, const fs::path& folder);

// Removes a folder and everything below it; links are removed, never followed.
Status remove_tree(const fs::path& path);

}  // namespace tessomar_workspace::migrate_fs
