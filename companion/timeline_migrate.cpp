#include "companion/timeline_migrate.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/folder.h"
#include "common/fs.h"
#include "common/utf8.h"
#include "companion/timeline_moments.h"
#include "companion/timeline_scan.h"

namespace tessomar_standin::timeline {

namespace {

using tessomar_common::Error;
using tessomar_common::shown_path;

struct Snapshot {
  std::string name;
  std::int64_t at = 0;
};

// The snapshot folders of the held `folder`, oldest first; entries that are not real folders are
// passed over.
Result<std::vector<Snapshot>> list_snapshots(const tessomar_common::Folder& folder) {
  std::vector<Snapshot> out;
  auto names = folder.names();
  if (!names) return std::move(names).error().wrap("读不了 " + shown_path(folder.path()));
  for (const std::string& name : *names) {
    struct stat st{};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    out.push_back(Snapshot{name, static_cast<std::int64_t>(st.st_mtim.tv_sec)});
  }
  std::sort(out.begin(), out.end(), [](const Snapshot& a, const Snapshot& b) {
    return a.at != b.at ? a.at < b.at : a.name < b.name;
  });
  return out;
}

// Adds the regular files of the held folder `dir` (at `prefix` in the snapshot) to `index`, each
// folder below opened from the one above without following a link.
tessomar_common::Status add_files(const Store& store, const tessomar_common::Folder& dir, const std::string& prefix,
                                  git_index* index, int depth) {
  auto names = dir.names();
  if (!names) return std::move(names).error().wrap("读不完 " + shown_path(dir.path()));
  if (depth > 64) return Error::msg("快照里的文件夹套得太深：" + shown_path(dir.path()));
  for (const std::string& name : *names) {
    const std::string rel = prefix.empty() ? name : prefix + "/" + name;
    struct stat st{};
    if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      auto inner = dir.open_below(name);
      if (!inner) continue;  // swapped for a link meanwhile: passed over like one
      if (auto added = add_files(store, *inner, rel, index, depth + 1); !added) return added;
      continue;
    }
    if (!S_ISREG(st.st_mode) || !tessomar_common::utf8::is_valid(rel)) continue;
    auto bytes = dir.read(name, {kLargestItem, "版本里的文件"});
    if (!bytes && (bytes.error().kind() == tessomar_common::ErrorKind::too_large ||
                   bytes.error().kind() == tessomar_common::ErrorKind::not_regular))
      continue;
    if (!bytes) return std::move(bytes).error().wrap("读不了 " + shown_path(dir.path() / name));
    git_oid id;
    if (git_blob_create_from_buffer(&id, store.repo.get(), bytes->data(), bytes->size()) != 0) {
      return git::fail("存不下 " + shown_path(dir.path() / name));
    }
    git_index_entry entry{};
    entry.path = rel.c_str();
    entry.mode = GIT_FILEMODE_BLOB;
    entry.id = id;
    if (git_index_add(index, &entry) != 0) return git::fail("记不下 " + rel);
  }
  return {};
}

// The tree of one snapshot folder: its regular files, read without following links.
Result<git_oid> snapshot_tree(const Store& store, const tessomar_common::Folder& dir) {
  git_index* raw = nullptr;
  if (git_index_new(&raw) != 0) return git::fail("建不了快照的清单");
  git::Index index(raw);
  if (auto added = add_files(store, dir, "", index.get(), 0); !added) return std::move(added).error();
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
  const fs::path shown = root / ".tessomar" / "snapshots";
  // Held from the project's root, no link followed at `.tessomar` or `snapshots`: a link here could
  // lead the removal below to any folder of the author's.
  auto meta = tessomar_common::Folder::open(root);
  if (meta) meta = meta->open_below(".tessomar");
  if (!meta) return std::move(meta).error().wrap("打不开 " + shown_path(root / ".tessomar"));
  auto held = meta->open_below("snapshots");
  if (!held && held.error().errnum() == ENOENT) return done;
  if (!held && held.error().errnum() == ELOOP) return Error::msg(shown_path(shown) + " 是符号链接，不并入也不删除");
  if (!held && held.error().errnum() == ENOTDIR) return Error::msg(shown_path(shown) + " 不是文件夹");
  if (!held) return std::move(held).error().wrap("打不开 " + shown_path(shown));
  const tessomar_common::Folder& folder = *held;
  auto snapshots = list_snapshots(folder);
  if (!snapshots) return std::move(snapshots).error();
  if (snapshots->empty()) return done;

  auto tip = newest(store);
  if (!tip) return std::move(tip).error();
  auto existing = chain(store, *tip);
  if (!existing) return std::move(existing).error();
  std::optional<git_oid> parent;
  std::vector<std::string> taken;
  for (const Snapshot& s : *snapshots) {
    auto dir = folder.open_below(s.name);
    if (!dir) continue;  // no longer a real folder: passed over, and left where it is
    auto tree = snapshot_tree(store, *dir);
    if (!tree) return std::move(tree).error();
    auto id = write_commit(store, *tree, parent, message_of("旧快照 " + s.name, Kind::migrated), s.at);
    if (!id) return std::move(id).error();
    parent = *id;
    taken.push_back(s.name);
  }
  if (taken.empty()) return done;
  for (const git::Commit& c : *existing) {
    auto id = write_commit(store, *git_commit_tree_id(c.get()), parent, git_commit_message_raw(c.get()),
                           git_commit_time(c.get()));
    if (!id) return std::move(id).error();
    parent = *id;
  }
  if (auto moved = move_ref(store, *tip, *parent); !moved) return std::move(moved).error();
  done.count = taken.size();

  // Removed through the held folder, each folder inside opened without following a link.
  for (const std::string& name : taken)
    if (!folder.remove_all(name)) done.left_on_disk.push_back(name);
  (void)meta->remove("snapshots", true);  // only when nothing is left in it
  return done;
}

}  // namespace tessomar_standin::timeline
