#include "companion/timeline_migrate.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "common/fs.h"
#include "common/utf8.h"
#include "companion/timeline_moments.h"
#include "companion/timeline_scan.h"

namespace tessomar_standin::timeline {

namespace {

using tessomar_common::Error;
using tessomar_common::shown_path;

struct Snapshot {
  fs::path dir;
  std::string name;
  std::int64_t at = 0;
};

// The snapshot folders, oldest first; entries that are not real folders are passed over.
Result<std::vector<Snapshot>> list_snapshots(const fs::path& folder) {
  std::vector<Snapshot> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    out.push_back(Snapshot{it->path(), it->path().filename().string(), static_cast<std::int64_t>(st.st_mtim.tv_sec)});
  }
  if (ec) return Error::sys(ec.value()).wrap("读不了 " + shown_path(folder));
  std::sort(out.begin(), out.end(), [](const Snapshot& a, const Snapshot& b) {
    return a.at != b.at ? a.at < b.at : a.name < b.name;
  });
  return out;
}

// The tree of one snapshot folder: its regular files, read without following links.
Result<git_oid> snapshot_tree(const Store& store, const fs::path& dir) {
  git_index* raw = nullptr;
  if (git_index_new(&raw) != 0) return git::fail("建不了快照的清单");
  git::Index index(raw);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
    std::string rel = it->path().lexically_relative(dir).generic_string();
    if (!tessomar_common::utf8::is_valid(rel)) continue;
    auto bytes = tessomar_common::read_bounded(it->path(), {kLargestItem, "版本里的文件"});
    if (!bytes && bytes.error().kind() == tessomar_common::ErrorKind::too_large) continue;
    if (!bytes) return std::move(bytes).error().wrap("读不了 " + shown_path(it->path()));
    git_oid id;
    if (git_blob_create_from_buffer(&id, store.repo.get(), bytes->data(), bytes->size()) != 0) {
      return git::fail("存不下 " + shown_path(it->path()));
    }
    git_index_entry entry{};
    entry.path = rel.c_str();
    entry.mode = GIT_FILEMODE_BLOB;
    entry.id = id;
    if (git_index_add(index.get(), &entry) != 0) return git::fail("记不下 " + rel);
  }
  if (ec) return Error::sys(ec.value()).wrap("读不完 " + shown_path(dir));
  git_oid tree;
  if (git_index_write_tree_to(&tree, index.get(), store.repo.get()) != 0) return git::fail("记不下快照的内容");
  return tree;
}

// The timeline's moments, oldest first.
Result<std::vector<git::Commit>> chain(const Store& store, const std::optional<git_oid>& tip) {
  std::vector<git::Commit> out;
  if (!tip) return out;
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, store.repo.get(), &*tip) != 0) return git::fail("读不出最新的时刻");
  out.emplace_back(raw);
  while (git_commit_parentcount(out.back().get()) > 0) {
    if (git_commit_parent(&raw, out.back().get(), 0) != 0) return git::fail("读不出更早的时刻");
    out.emplace_back(raw);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

Result<Migrated> migrate_snapshots(const Store& store, const fs::path& root) {
  Migrated done;
  fs::path folder = root / ".tessomar" / "snapshots";
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return done;
  // A link here could lead the removal below to any folder of the author's.
  if (S_ISLNK(st.st_mode)) return Error::msg(shown_path(folder) + " 是符号链接，不并入也不删除");
  if (!S_ISDIR(st.st_mode)) return Error::msg(shown_path(folder) + " 不是文件夹");
  auto snapshots = list_snapshots(folder);
  if (!snapshots) return std::move(snapshots).error();
  if (snapshots->empty()) return done;

  auto tip = newest(store);
  if (!tip) return std::move(tip).error();
  auto existing = chain(store, *tip);
  if (!existing) return std::move(existing).error();
  std::optional<git_oid> parent;
  for (const Snapshot& s : *snapshots) {
    auto tree = snapshot_tree(store, s.dir);
    if (!tree) return std::move(tree).error();
    auto id = write_commit(store, *tree, parent, message_of("旧快照 " + s.name, Kind::migrated), s.at);
    if (!id) return std::move(id).error();
    parent = *id;
  }
  for (const git::Commit& c : *existing) {
    auto id = write_commit(store, *git_commit_tree_id(c.get()), parent, git_commit_message_raw(c.get()),
                           git_commit_time(c.get()));
    if (!id) return std::move(id).error();
    parent = *id;
  }
  if (auto moved = move_ref(store, *tip, *parent); !moved) return std::move(moved).error();
  done.count = snapshots->size();

  for (const Snapshot& s : *snapshots) {
    std::error_code ec;
    fs::remove_all(s.dir, ec);
    if (ec) done.left_on_disk.push_back(s.name);
  }
  std::error_code ec;
  fs::remove(folder, ec);  // only when nothing is left in it
  return done;
}

}  // namespace tessomar_standin::timeline
