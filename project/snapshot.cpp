// The background scan and its hand-over to the handle.

#include "project/snapshot.h"

#include <sys/stat.h>

#include "common/fill.h"
#include "common/fs.h"
#include "project/body.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::fill;

namespace {

// Paths equal component by component: a doubled or trailing separator makes no difference.
bool same_components(const fs::path& a, const fs::path& b) {
  // Steps over empty components. A path that ends in a separator yields one last, so /a/b/ runs as
  // /, a, b and an empty one, and still equals /a/b.
  auto next = [](fs::path::const_iterator it, fs::path::const_iterator end) {
    while (it != end && it->empty()) ++it;
    return it;
  };
  auto ia = next(a.begin(), a.end());
  auto ib = next(b.begin(), b.end());
  while (ia != a.end() && ib != b.end()) {
    if (*ia != *ib) return false;
    ia = next(++ia, a.end());
    ib = next(++ib, b.end());
  }
  // Both sides must be used up: /a and /a/b agree on every component the loop compares.
  return ia == a.end() && ib == b.end();
}

// Keeps a body that is not there apart from one that cannot be had now. A body file that vanished
// between the walk and this read counts as none, any other failed read as unreadable.
FolderBody folder_body_state(const walk::FsNode& folder, const fs::path& root) {
  if (!folder.body_file) return {FolderBody::Kind::none, {}};
  // Checked before the read, so the content of a placeholder is not asked for here.
  if (tessomar_common::is_cloud_placeholder(*folder.body_file)) return {FolderBody::Kind::unreadable, {}};
  format::BodyRead read = format::read_body_result(*folder.body_file, root);
  if (auto* text = std::get_if<format::BodyRead::Text>(&read.v)) return {FolderBody::Kind::text, std::move(text->text)};
  if (std::holds_alternative<format::BodyRead::Missing>(read.v)) return {FolderBody::Kind::none, {}};
  return {FolderBody::Kind::unreadable, {}};
}

}  // namespace

KnownLeaves Project::known_leaves() const {
  KnownLeaves out;
  out.reserve(tree_.nodes.size());
  for (const auto& [id, meta] : tree_.nodes) {
    // A record lacking any of these values stays out of the map, and scan_fs reads a card it does
    // not find there. An incomplete record thus costs one more read and cannot pass as unchanged.
    if (meta.kind != NodeKind::file || meta.lost || !meta.sha256 || !meta.chars || !meta.bytes || !meta.mtime) continue;
    out.emplace(meta.path, std::pair(*meta.bytes, *meta.mtime));
  }
  return out;
}

std::optional<FsSnapshot> scan_fs(const fs::path& root, const KnownLeaves& known) {
  struct stat st{};
  // lstat looks at a link itself, where stat would follow it and accept a link to a folder.
  if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  FsSnapshot snap;
  snap.root = root;
  snap.nodes = walk::walk(root, &snap.unnamed, &snap.linked);
  for (const walk::FsNode& node : snap.nodes) {
    if (node.is_dir) {
      snap.folder_bodies.emplace(node.rel, folder_body_state(node, root));
      continue;
    }
    // A chmod leaves the size and the time as they were: a card its bits now bar is read again.
    if (auto k = known.find(node.rel); k != known.end() && node.bytes && node.mtime && !node.read_barred &&
                                       *node.bytes == k->second.first && *node.mtime == k->second.second)
      continue;
    const std::string abs = node.abs_in(root.native());
    std::optional<format::LeafScan> scan = format::scan_leaf(abs, root);
    if (!scan) scan = format::refused_scan(abs, root);
    if (scan) snap.leaf_scans.emplace(node.rel, std::move(*scan));
  }
  return snap;
}

Status Project::reconcile_with(FsSnapshot snapshot) {
  // Both checks come before the moves below, so a refused snapshot leaves the handle as it was.
  if (!same_components(snapshot.root, root_))
    return Error::msg(fill("快照扫的是另一个项目（{} ≠ {}）——拒绝对账", snapshot.root, root_));
  // Any difference refuses, so a count noted as 4 fails once the handle is at 5.
  if (snapshot.generation != local_changes_)
    return Error::msg("快照已过期（扫描期间本项目发生过本地改动）——拒绝对账");
  return reload_from(std::move(snapshot.nodes), std::move(snapshot.unnamed), std::move(snapshot.leaf_scans),
                     std::move(snapshot.folder_bodies), false, nullptr, std::move(snapshot.linked));
}

}  // namespace tessomar_project
