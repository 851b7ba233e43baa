// Installing a reconciliation and writing tree.yaml back under the tree lock with the fingerprint
// check. Every path below releases the lock (it lives in a LockHandle) and leaves the handle as it
// was on failure.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <map>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/fill.h"
#include "common/folder.h"
#include "common/fs.h"
#include "common/ident.h"
#include "project/project.h"
#include "project/yaml.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::ErrorKind;
using tessomar_common::fill;
using tessomar_common::LockHandle;

// The two ways tree.yaml is written back: after a reconciliation is installed (a short wait for
// the lock; in quiet mode the reasons that leave the disk consistent only skip the write) and on an
// explicit persist (a longer wait; every reason is an error). Each says every reason in its own words.
struct WritePhase {
  std::chrono::nanoseconds lock_wait;
  const char* gone;
  const char* locked;
  const char* placeholder;
  const char* changed;
};

namespace {

constexpr const char* kGoneOnInstall =
    "这个项目在别处刚被「取消砚舟管理」或删掉了——你刚写下的文件还在磁盘上，但它已经不在砚舟的账里了。"
    "请重新打开这个文件夹。";
constexpr const char* kLockedOnInstall =
    "另一个砚舟进程正占着这本书的结构文件——磁盘上的改动已经生效，只是结构没记上。稍后重新打开这个项目。";
constexpr const char* kPlaceholderOnInstall =
    "项目结构文件还在云端没有下载下来（占位文件）——磁盘上的改动已经生效，只是结构没记上。"
    "等它下完再打开这个项目。";
constexpr const char* kChangedOnInstall =
    "这本书的结构文件在别处被改过了，砚舟没有拿手上这份旧的覆盖它——磁盘上的改动已经生效，"
    "只是结构（顺序/状态/作品范围）没记上。请重新打开这个项目（或按 Ctrl+R 刷新）。";
constexpr const char* kGoneOnPersist =
    "这个项目的元数据已经不在了（多半是别处刚「取消砚舟管理」或删掉了它）——砚舟不会把它写回来。"
    "请重新打开这个文件夹。";
constexpr const char* kLockedOnPersist =
    "另一个砚舟进程正占着这本书的结构文件，等了 5 秒还没轮到——稍后再试；它要是卡住了，关掉那个窗口即可。";
constexpr const char* kChangedOnPersist =
    "这本书的结构文件在别处被改过了（多半是另一个砚舟窗口，或命令行）。\n"
    "砚舟**没有**覆盖它——顺序、状态、作品范围都存在那份文件里，盲写会把对方刚排好的整份结构一起抹掉。\n"
    "请重新打开这个项目（或按 Ctrl+R 刷新）再改一次。";
constexpr const char* kLockUnusable = "打不开这本书的结构锁";
constexpr const char* kPlaceholderNow = "项目结构文件还在云端没有下载下来（占位文件）——等它下完再改结构。";

constexpr WritePhase kInstall{kInstallLockWait, kGoneOnInstall, kLockedOnInstall, kPlaceholderOnInstall,
                              kChangedOnInstall};
constexpr WritePhase kPersist{kPersistLockWait, kGoneOnPersist, kLockedOnPersist, kPlaceholderNow, kChangedOnPersist};

}  // namespace

fs::path tree_yaml(const fs::path& root) { return root / ".tessomar" / "tree.yaml"; }

bool still_a_project(const fs::path& root) {
  return tessomar_common::exists_nofollow(root / ".tessomar" / "project.yaml");
}

Result<LockHandle> lock_tree_within(const fs::path& root, std::chrono::nanoseconds limit) {
  // `.tessomar` replaced with a link must not carry the lock file elsewhere.
  return tessomar_common::lock_below(root, ".tessomar/tree.lock", limit);
}

Result<std::optional<std::string>> tree_yaml_at(const fs::path& root) {
  fs::path path = tree_yaml(root);
  if (tessomar_common::is_cloud_placeholder(path)) return Error::msg(kPlaceholderNow, ErrorKind::placeholder);
  Result<std::string> bytes = tessomar_common::read_bounded(path, tessomar_common::file_bound::kTree);
  if (!bytes) {
    if (bytes.error().errnum() == ENOENT) return std::optional<std::string>();
    return std::move(bytes).error().wrap("读 tree.yaml 指纹失败");
  }
  return std::optional(tessomar_common::sha256_hex(*bytes));
}

Result<std::optional<std::string>> Project::tree_yaml_now() const { return tree_yaml_at(root_); }

Status Project::guard_structure_write() const {
  if (tree_unusable_)
    return Error::msg(fill(
        "项目结构文件 .tessomar/tree.yaml 现在用不了（{}）——顺序、状态、作品范围都存在那份文件里，"
        "砚舟不会拿一份重建出来的结构覆盖它。请先处理那个文件，再重新打开项目。",
        tree_unusable_->to_string()),
        ErrorKind::read_only);
  if (read_only_)
    return Error::msg("这份项目现在是只读的，改动不会存下来——它正被另一个任务占着写。", ErrorKind::read_only);
  return {};
}

namespace {

// Writes `t` to tree.yaml under the tree lock while the file still has the fingerprint `expected`:
// the fingerprint of the bytes written, or none when `report` is false and a reason that leaves the
// disk consistent skipped the write.
Result<std::optional<std::string>> write_checked(const fs::path& root, const TreeFile& t,
                                                 const std::optional<std::string>& expected, const WritePhase& phase,
                                                 bool report) {
  auto refuse = [report](const char* text, ErrorKind kind) -> Result<std::optional<std::string>> {
    if (report) return Error::msg(text, kind);
    return std::optional<std::string>();
  };
  if (!still_a_project(root)) return refuse(phase.gone, ErrorKind::project_gone);
  Result<LockHandle> lock = lock_tree_within(root, phase.lock_wait);
  if (!lock) {
    if (lock.error().kind() == ErrorKind::would_block) return refuse(phase.locked, ErrorKind::would_block);
    return std::move(lock).error().wrap(kLockUnusable);
  }
  if (!still_a_project(root)) return refuse(phase.gone, ErrorKind::project_gone);
  if (tessomar_common::is_cloud_placeholder(tree_yaml(root))) return refuse(phase.placeholder, ErrorKind::placeholder);
  Result<std::optional<std::string>> now = tree_yaml_at(root);
  if (!now) return std::move(now).error();
  if (*now != expected) return refuse(phase.changed, ErrorKind::changed_elsewhere);
  Result<std::string> written = format::write_yaml_fingerprinted(root, format::kTreeRecord, t);
  if (!written) return std::move(written).error();
  return std::optional(std::move(written).value());
}

}  // namespace

Result<std::string> write_tree_on_install(const fs::path& root, const TreeFile& t,
                                          const std::optional<std::string>& expected) {
  Result<std::optional<std::string>> written = write_checked(root, t, expected, kInstall, true);
  if (!written) return std::move(written).error();
  return std::move(**written);
}

Status Project::write_phase(const TreeFile& t, const WritePhase& phase, bool report) {
  // A card write's record that another thread may be writing now goes first: this write starts
  // from the file that one leaves.
  settle_leaf_record();
  ++revision_;
  Result<std::optional<std::string>> written = write_checked(root_, t, tree_fingerprint_, phase, report);
  if (!written) return std::move(written).error();
  if (*written) tree_fingerprint_ = std::move(**written);
  return {};
}

namespace {

// Takes out of `tree` the lost records no walk can give their id back, which would otherwise pile
// up (a folder swapped away and back, or copies of one card that come and go, each leave a lost
// record per card every time). A lost record is never matched by path, so:
// - one whose path another, live record holds now: a path is matched only to live records and a
//   fingerprint only to records whose path is gone, so it only piles up and, sharing a fingerprint
//   with the live card, keeps that card's own id from following it when it moves;
// - a lost folder (folders are matched by path only), unless it is the chosen work;
// - a lost card whose fingerprint, and whose size and time, are each absent or held by another
//   record too, lost or live: the same file seen under two names (its folder swapped for a link and
//   back, say). A key several vanished records hold matches nothing, so it can come back only while
//   every other holder stays where it is, and it keeps their ids from following them when they move.
//   Copies of one text made at different times differ in their times and stay.
// Gives what it took, in id order.
std::vector<NodeMap::value_type> take_dead_lost(TreeFile& tree) {
  std::unordered_set<std::string_view> live;
  bool any_lost = false;
  for (const auto& [id, meta] : tree.nodes) {
    if (meta.lost) {
      any_lost = true;
    } else {
      live.insert(meta.path);
    }
  }
  std::vector<NodeMap::value_type> dead;
  if (!any_lost) return dead;
  // How many cards hold each fingerprint and each size-and-time key, as the walks match them.
  const auto print_of = [](const NodeMeta& m) -> std::optional<std::pair<std::string_view, std::uint64_t>> {
    if (m.kind != NodeKind::file || !m.sha256 || !m.bytes) return std::nullopt;
    return std::pair(m.sha256->key(), *m.bytes);
  };
  const auto stamp_of = [](const NodeMeta& m) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    if (m.kind != NodeKind::file || !m.bytes || *m.bytes == 0 || !m.mtime) return std::nullopt;
    return std::pair(*m.bytes, *m.mtime);
  };
  // Only the keys lost records hold are counted: a large book with a lost card or two looks each
  // of its records up in two small maps, and keeps none of them.
  std::map<std::pair<std::string_view, std::uint64_t>, std::size_t> prints;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> stamps;
  for (const auto& [id, meta] : tree.nodes) {
    if (!meta.lost || live.contains(meta.path)) continue;
    if (auto p = print_of(meta)) prints.emplace(*p, 0);
    if (auto t = stamp_of(meta)) stamps.emplace(*t, 0);
  }
  for (const auto& [id, meta] : tree.nodes) {
    if (meta.lost && live.contains(meta.path)) continue;
    if (auto p = print_of(meta); p && !prints.empty()) {
      if (auto it = prints.find(*p); it != prints.end()) ++it->second;
    }
    if (auto t = stamp_of(meta); t && !stamps.empty()) {
      if (auto it = stamps.find(*t); it != stamps.end()) ++it->second;
    }
  }
  const auto unmatchable = [&](const std::string& id, const NodeMeta& m) {
    if (live.contains(m.path)) return true;
    if (m.kind == NodeKind::folder) return id != tree.work_root;
    if (m.kind != NodeKind::file) return false;
    const auto p = print_of(m);
    const auto t = stamp_of(m);
    return (!p || prints.at(*p) > 1) && (!t || stamps.at(*t) > 1);
  };
  std::vector<std::size_t> at;
  std::size_t i = 0;
  for (const auto& entry : tree.nodes) {
    if (entry.second.lost && unmatchable(entry.first, entry.second)) {
      at.push_back(i);
      dead.push_back(entry);
    }
    ++i;
  }
  tree.nodes.erase_positions(at);
  return dead;
}

}  // namespace

Status Project::install(tree::Resolved& resolved, tree::Rollback& rollback, bool report) {
  if (!read_only_ && !tree_unusable_) {
    std::vector<NodeMap::value_type> dead = take_dead_lost(tree_);
    if (!dead.empty()) resolved.changed = true;
    if (resolved.changed) {
      Status written = write_phase(tree_, kInstall, report);
      if (!written) {
        // Put back where they stood, so that the rollback's places are the places it noted.
        (void)tree_.nodes.insert_sorted(std::move(dead));
        rollback.restore(tree_);
        return written;
      }
    }
  }
  ++revision_;
  built_ = std::move(resolved);
  newer_walk_.reset();
  std::erase_if(body_cache_, [&](const auto& entry) { return !built_.resolved.contains(entry.first); });
  return {};
}

Status Project::persist_tree() {
  if (tree_unusable_ || read_only_) return {};
  return write_tree_yaml(tree_);
}

Status Project::write_tree_yaml(const TreeFile& t) { return write_phase(t, kPersist, true); }

}  // namespace tessomar_project
