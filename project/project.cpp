// Opening a project and taking in views of its folder: the full reload, the local reload of a few
// touched paths and the rebuild from the walk already held.

#include "project/project.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "common/fill.h"
#include "common/ident.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace tessomar_project {

using tessomar_common::Error;
using tessomar_common::fill;

Result<Project> Project::open_impl(fs::path root, bool read_only) {
  return open_impl_with(std::move(root), read_only, nullptr);
}

namespace {

// malloc grows a thread's heap one page at a time, and each step is a call that holds up every
// other thread's page faults: the open's reading threads made one per page of records. Grown a few
// MiB at a time instead, the room costs nothing until it is written. Set once for the process.
void grow_heaps_in_large_steps() {
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_TOP_PAD, 4 << 20); });
}

// The size of tree.yaml holding no node.
std::size_t empty_record_bytes() {
  static const std::size_t bytes = format::yaml_text(TreeFile{}).size();
  return bytes;
}

}  // namespace

Result<Project> Project::open_impl_with(fs::path root, bool read_only, const Progress& progress) {
  grow_heaps_in_large_steps();
  fs::path meta_dir = root / ".tessomar";
  struct stat st{};
  if (::stat((meta_dir / "project.yaml").c_str(), &st) != 0)
    return Error::msg(fill("不是 .tessomar 项目（缺 project.yaml）: {}", root));
  Result<ProjectFile> file = format::read_yaml_strict(meta_dir / "project.yaml");
  if (!file) return std::move(file).error();

  Project p;
  p.root_ = std::move(root);
  p.id_ = std::move(file->id);
  p.title_ = std::move(file->title);
  p.author_ = std::move(file->author);
  p.default_card_format_ = std::move(file->default_card_format);
  p.read_only_ = read_only;

  // Reading tree.yaml and walking the folder are independent reads: the record is read, parsed and
  // fingerprinted on a second thread while this one walks, so the open costs the longer of the two
  // instead of their sum. (Without a thread to spare the read runs here, after the walk.)
  const fs::path record_path = tree_yaml(p.root_);
  struct stat record_st{};
  const bool small_record = ::stat(record_path.c_str(), &record_st) == 0 && S_ISREG(record_st.st_mode) &&
                            static_cast<std::size_t>(record_st.st_size) < format::kReleaseBytes;
  auto stored_future = std::async(std::launch::async | std::launch::deferred, [path = record_path] {
    return format::read_yaml_present_fingerprinted(path);
  });
  // A large record's text is let go of part by part as it is read, and the walk's nodes are laid
  // out only once that is done: the text, the record and the nodes are never held whole at once.
  // A small record is read while the walk states the cards. Whether the walk states them hangs on
  // the record holding a node, which for a small record is told from its size (a record with a
  // node is longer than an empty one) rather than waited for; a wrong guess costs time only, since
  // cards the walk did not state are stated by their reads or after them.
  using Stored = Result<std::optional<std::pair<TreeFile, std::string>>>;
  std::optional<Stored> read;
  std::vector<walk::FsNode> nodes = walk::walk(p.root_, [&] {
    if (small_record) return static_cast<std::size_t>(record_st.st_size) > empty_record_bytes();
    read = stored_future.get();
    // Without a record (or with one that holds no node) every card is read, and stated as it is
    // read.
    const Stored& s = *read;
    return s && s->has_value() && !(*s)->first.nodes.empty();
  }, &p.unnamed_, &p.linked_);
  if (!read) read = stored_future.get();  // a root that could not be opened lists nothing
  Stored& stored = *read;
  if (!stored) {
    p.tree_unusable_ = stored.error();
    p.read_only_ = true;
  } else if (stored->has_value()) {
    p.tree_fingerprint_ = std::move((*stored)->second);
    p.tree_ = std::move((*stored)->first);
  }

  // The record was read for this handle alone: a failed install fails the open, so there is
  // nothing to put back.
  tree::Resolved resolved = p.reconcile(std::move(nodes), {}, true, progress, nullptr);
  tree::Rollback none;
  Status installed = p.install(resolved, none, false);
  if (!installed) return std::move(installed).error();
  return p;
}

tree::Resolved Project::reconcile(std::vector<walk::FsNode> nodes, const tree::LeafScans& scans,
                                  bool reading_allowed, const Progress& progress, tree::Rollback* rollback) {
  std::size_t total = static_cast<std::size_t>(
      std::count_if(nodes.begin(), nodes.end(), [](const walk::FsNode& n) { return !n.is_dir; }));
  if (progress) progress("", 0, total);
  std::size_t done = 0;
  return tree::reconcile_into(root_, std::move(nodes), tree_, rollback, scans, reading_allowed, [&](std::string_view rel) {
    ++done;
    if (progress) progress(rel, done, total);
  });
}

Status Project::reconcile_and_install(std::vector<walk::FsNode> nodes, const tree::LeafScans& scans,
                                      bool reading_allowed, const Progress& progress, bool report, bool keep_walk) {
  tree::Rollback rollback;
  tree::Resolved resolved = reconcile(std::move(nodes), scans, reading_allowed, progress, &rollback);
  Status installed = install(resolved, rollback, report);
  if (!installed && keep_walk) newer_walk_ = std::move(resolved.nodes);
  return installed;
}

Status Project::reload_with(const Progress& progress) {
  walk::Unnamed unnamed;
  walk::Linked linked;
  std::vector<walk::FsNode> nodes = walk::walk(root_, &unnamed, &linked);
  return reload_from(std::move(nodes), std::move(unnamed), {}, {}, true, progress, std::move(linked));
}

Status Project::reload_from(std::vector<walk::FsNode> nodes, walk::Unnamed unnamed, tree::LeafScans scans,
                            FolderBodies folder_bodies, bool reading_allowed, const Progress& progress,
                            walk::Linked linked) {
  unnamed_ = std::move(unnamed);
  linked_ = std::move(linked);
  Status installed = reconcile_and_install(std::move(nodes), scans, reading_allowed, progress, false);
  if (!installed) return installed;

  if (!scans.empty()) {
    for (const auto& [id, node] : built_.resolved) {
      if (node.is_dir) continue;
      auto meta = tree_.nodes.find(id);
      if (meta == tree_.nodes.end() || !meta->second.sha256) continue;
      auto scan = scans.find(node.rel);
      if (scan == scans.end()) continue;
      body_cache_.insert_or_assign(std::string(id), std::pair(*meta->second.sha256, std::move(scan->second.text)));
      scans.erase(scan);
    }
  }

  std::erase_if(folder_body_cache_, [&](const auto& entry) { return !folder_bodies.contains(entry.first); });
  for (auto& [rel, body] : folder_bodies) {
    switch (body.kind) {
      case FolderBody::Kind::text:
        folder_body_cache_[rel] = std::move(body.text);
        break;
      case FolderBody::Kind::none:
        folder_body_cache_[rel] = std::string();
        break;
      case FolderBody::Kind::unreadable:
        folder_body_cache_.try_emplace(rel);  // a body read earlier stays
        break;
    }
  }
  return {};
}

std::vector<walk::FsNode> rescanned(std::vector<walk::FsNode> nodes, const fs::path& root,
                                    const std::vector<std::string>& paths, const std::vector<fs::path>& targets,
                                    walk::Unnamed* unnamed, walk::Linked* linked) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& p = paths[i];
    auto at_or_under = [&](const std::string& rel) {
      return rel == p || (rel.size() > p.size() && rel.starts_with(p) && rel[p.size()] == '/');
    };
    std::erase_if(nodes, [&](const walk::FsNode& n) { return at_or_under(n.rel); });
    if (unnamed) std::erase_if(*unnamed, at_or_under);
    if (linked) std::erase_if(*linked, at_or_under);
    struct stat st{};
    if (::lstat(targets[i].c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      walk::Unnamed below;
      walk::Linked links_below;
      std::vector<walk::FsNode> sub = walk::walk_subtree(root, p, &below, &links_below);
      nodes.insert(nodes.end(), std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
      if (unnamed) {
        unnamed->insert(unnamed->end(), below.begin(), below.end());
        std::sort(unnamed->begin(), unnamed->end());
      }
      if (linked) {
        linked->insert(linked->end(), links_below.begin(), links_below.end());
        std::sort(linked->begin(), linked->end());
      }
    } else if (std::optional<walk::FsNode> leaf = walk::leaf_node(p, targets[i], st)) {
      nodes.push_back(std::move(*leaf));
    }
  }
  return nodes;
}

Status Project::reload_local(const std::vector<std::string>& paths, const tree::LeafScans& scans) {
  std::vector<fs::path> targets;
  targets.reserve(paths.size());
  for (const std::string& p : paths) {
    Result<fs::path> target = abs(root_, p);
    if (!target) return std::move(target).error();
    targets.push_back(std::move(target).value());
  }

  // The installed view keeps its own walk until the new one is installed.
  std::vector<walk::FsNode> nodes = rescanned(disk_nodes(), root_, paths, targets, &unnamed_, &linked_);
  folder_body_cache_.clear();
  ++local_changes_;
  return reconcile_and_install(std::move(nodes), scans, true, nullptr, true, true);
}

Status Project::rebuild() { return reconcile_and_install(disk_nodes(), {}, true, nullptr, false); }

}  // namespace tessomar_project
