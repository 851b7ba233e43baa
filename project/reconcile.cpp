#include "project/reconcile.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "common/fs.h"
#include "common/ident.h"

namespace tessomar_project::tree {

namespace {

using walk::FsNode;

constexpr std::string_view kFile = "file";
constexpr std::string_view kFolder = "folder";

// A card's content key: its fingerprint and size.
struct FpKey {
  std::string_view sha256;
  std::uint64_t bytes;
  bool operator==(const FpKey&) const = default;
};
struct FpHash {
  std::size_t operator()(const FpKey& k) const {
    return std::hash<std::string_view>{}(k.sha256) ^ (k.bytes * 0x9e3779b97f4a7c15ULL);
  }
};

// A card's size-and-time key, for files that could not be scanned.
struct StKey {
  std::uint64_t bytes;
  std::uint64_t mtime;
  bool operator==(const StKey&) const = default;
};
struct StHash {
  std::size_t operator()(const StKey& k) const {
    return std::hash<std::uint64_t>{}(k.bytes * 0x9e3779b97f4a7c15ULL ^ k.mtime);
  }
};

// The one candidate left when exactly one remains unused, else nullptr.
const std::string* sole_unused(const std::vector<const std::string*>& ids,
                               const std::unordered_set<std::string_view>& used) {
  const std::string* found = nullptr;
  for (const std::string* id : ids) {
    if (used.contains(*id)) continue;
    if (found != nullptr) return nullptr;
    found = id;
  }
  return found;
}

class Reconciler {
 public:
  Reconciler(const fs::path& root, const std::vector<FsNode>& nodes, const TreeFile& stored,
             const LeafScans& scans, bool reading_allowed,
             const std::function<void(std::string_view)>& on_file, const BuildEnv& env)
      : root_(root),
        nodes_(nodes),
        stored_(stored),
        scans_(scans),
        reading_allowed_(reading_allowed),
        on_file_(on_file),
        env_(env),
        deadline_(env.now() + kCountBudget),
        ids_(nodes.size()),
        fresh_scans_(nodes.size()),
        by_size_time_(nodes.size(), false) {}

  Built run() {
    assign_ids();
    Built built;
    settle_records();
    keep_lost(built.tree);
    order_children(built);
    built.tree.work_root = stored_.work_root;
    built.changed = built.tree != stored_;
    return built;
  }

 private:
  // A copy of the supplied scan of `rel`, else a fresh read when allowed.
  std::optional<format::LeafScan> scan_lookup(const FsNode& n) {
    if (auto it = scans_.find(n.rel); it != scans_.end()) return it->second;
    if (!reading_allowed_ || tessomar_common::is_cloud_placeholder(n.abs)) return std::nullopt;
    if (env_.on_read) env_.on_read(n.abs);
    return format::scan_leaf(n.abs, root_);
  }

  void assign(std::size_t i, const std::string& id) {
    ids_[i] = &id;
    used_.insert(id);
  }

  void assign_ids() {
    std::unordered_set<std::string_view> walk_paths;
    walk_paths.reserve(nodes_.size());
    for (const FsNode& n : nodes_) walk_paths.insert(n.rel);

    // A path shared by several live records goes to the lowest id (the map is in id order).
    std::unordered_map<std::string_view, const std::string*> by_path;
    by_path.reserve(stored_.nodes.size());
    std::unordered_map<FpKey, std::vector<const std::string*>, FpHash> vanished_fp;
    for (const auto& [id, m] : stored_.nodes) {
      if (!m.lost) by_path.try_emplace(m.path, &id);
      if (m.kind == kFile && m.sha256 && m.bytes && !walk_paths.contains(m.path))
        vanished_fp[{*m.sha256, *m.bytes}].push_back(&id);
    }
    used_.reserve(nodes_.size());

    std::unordered_map<FpKey, std::vector<std::size_t>, FpHash> new_fp;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      if (auto it = by_path.find(n.rel); it != by_path.end()) {
        assign(i, *it->second);
      } else if (!n.is_dir) {
        fresh_scans_[i] = scan_lookup(n);
        if (fresh_scans_[i]) new_fp[{fresh_scans_[i]->sha256, fresh_scans_[i]->bytes}].push_back(i);
      }
    }
    for (const auto& [key, news] : new_fp) {
      if (news.size() != 1) continue;
      auto it = vanished_fp.find(key);
      if (it == vanished_fp.end()) continue;
      if (const std::string* id = sole_unused(it->second, used_)) assign(news[0], *id);
    }

    std::unordered_map<StKey, std::vector<const std::string*>, StHash> vanished_st;
    for (const auto& [id, m] : stored_.nodes) {
      if (m.kind == kFile && m.bytes && *m.bytes != 0 && m.mtime && !used_.contains(id) &&
          !walk_paths.contains(m.path))
        vanished_st[{*m.bytes, *m.mtime}].push_back(&id);
    }
    if (!vanished_st.empty()) {
      std::unordered_map<StKey, std::vector<std::size_t>, StHash> new_st;
      for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const FsNode& n = nodes_[i];
        if (n.is_dir || ids_[i] != nullptr || fresh_scans_[i] || !n.bytes || *n.bytes == 0 || !n.mtime)
          continue;
        new_st[{*n.bytes, *n.mtime}].push_back(i);
      }
      for (const auto& [key, news] : new_st) {
        if (news.size() != 1) continue;
        auto it = vanished_st.find(key);
        if (it == vanished_st.end()) continue;
        if (const std::string* id = sole_unused(it->second, used_)) {
          assign(news[0], *id);
          by_size_time_[news[0]] = true;
        }
      }
    }

    fresh_ids_.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (ids_[i] != nullptr) continue;
      fresh_ids_.push_back(tessomar_common::uuid_v4());
    }
    // Pointers are taken once the vector no longer moves.
    std::size_t next = 0;
    for (const std::string*& id : ids_)
      if (id == nullptr) id = &fresh_ids_[next++];
  }

  void settle_card(std::size_t i, NodeMeta& m) {
    const FsNode& n = nodes_[i];
    m.kind = kFile;
    bool current = m.sha256 && m.bytes && m.mtime && n.bytes && n.mtime && *m.bytes == *n.bytes &&
                   *m.mtime == *n.mtime;
    if (by_size_time_[i] || fresh_scans_[i] || scans_.contains(n.rel) || !current) {
      std::optional<format::LeafScan> scan =
          fresh_scans_[i] ? std::move(fresh_scans_[i]) : scan_lookup(n);
      if (scan) {
        m.sha256 = std::move(scan->sha256);
        m.chars = scan->chars;
        m.bytes = scan->bytes;
        m.mtime = n.mtime;
      } else if (by_size_time_[i]) {
        // The recorded content belongs to a file that is not known to be this one.
        m.sha256.reset();
        m.chars.reset();
      }
    } else if (!m.chars && reading_allowed_ && env_.now() < deadline_ &&
               !tessomar_common::is_cloud_placeholder(n.abs)) {
      if (env_.on_read) env_.on_read(n.abs);
      if (auto scan = format::scan_leaf(n.abs, root_)) m.chars = scan->chars;
    }
  }

  void settle_records() {
    // Records are gathered first and inserted in id order, so each insertion lands at the end.
    std::vector<std::pair<const std::string*, NodeMeta>> settled;
    settled.reserve(nodes_.size() + stored_.nodes.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      auto old = stored_.nodes.find(*ids_[i]);
      NodeMeta m = old != stored_.nodes.end() ? old->second : NodeMeta{};
      m.path = n.rel;
      m.lost = false;
      if (n.is_dir) {
        m.kind = kFolder;
        m.sha256.reset();
        m.bytes.reset();
        m.mtime.reset();
        m.chars.reset();
      } else {
        settle_card(i, m);
        if (on_file_) on_file_(n.rel);
      }
      settled.emplace_back(ids_[i], std::move(m));
    }
    settled_ = std::move(settled);
  }

  void keep_lost(TreeFile& tree) {
    for (const auto& [id, m] : stored_.nodes) {
      if (used_.contains(id)) continue;
      NodeMeta lost = m;
      lost.lost = true;
      settled_.emplace_back(&id, std::move(lost));
    }
    std::sort(settled_.begin(), settled_.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    for (auto& [id, m] : settled_) tree.nodes.emplace_hint(tree.nodes.end(), *id, std::move(m));
  }

  void order_children(Built& built) {
    std::unordered_map<std::string_view, std::size_t> by_rel;
    by_rel.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) by_rel.emplace(nodes_[i].rel, i);

    std::unordered_map<std::string_view, std::vector<std::size_t>> children;
    built.resolved.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      std::string_view parent = kRootId;
      if (!n.parent_rel.empty()) {
        if (auto it = by_rel.find(n.parent_rel); it != by_rel.end()) parent = *ids_[it->second];
      }
      children[parent].push_back(i);
      built.resolved.emplace(*ids_[i], ResolvedNode{n.rel, std::string(parent), n.abs, n.body_file,
                                                    n.is_dir});
    }

    for (auto& [parent, kids] : children) {
      std::stable_sort(kids.begin(), kids.end(), [&](std::size_t a, std::size_t b) {
        if (nodes_[a].is_dir != nodes_[b].is_dir) return nodes_[a].is_dir;
        return nodes_[a].rel < nodes_[b].rel;
      });
      std::unordered_set<std::string_view> mine;
      mine.reserve(kids.size());
      for (std::size_t k : kids) mine.insert(*ids_[k]);
      std::vector<std::string> list;
      list.reserve(kids.size());
      if (auto it = stored_.order.find(std::string(parent)); it != stored_.order.end()) {
        for (const std::string& id : it->second) {
          // Taking the id out of `mine` keeps only its first occurrence.
          if (mine.erase(id) > 0) list.push_back(id);
        }
      }
      for (std::size_t k : kids)
        if (mine.contains(*ids_[k])) list.push_back(*ids_[k]);
      built.tree.order.emplace(std::string(parent), std::move(list));
    }
  }

  const fs::path& root_;
  const std::vector<FsNode>& nodes_;
  const TreeFile& stored_;
  const LeafScans& scans_;
  bool reading_allowed_;
  const std::function<void(std::string_view)>& on_file_;
  const BuildEnv& env_;
  std::chrono::steady_clock::time_point deadline_;

  std::vector<const std::string*> ids_;  // per walk node
  std::vector<std::string> fresh_ids_;
  std::unordered_set<std::string_view> used_;  // stored ids given to a walk node
  std::vector<std::optional<format::LeafScan>> fresh_scans_;  // this call's scans, per walk node
  std::vector<bool> by_size_time_;  // per walk node: matched by size and time
  std::vector<std::pair<const std::string*, NodeMeta>> settled_;
};

}  // namespace

Built build_with(const fs::path& root, const std::vector<walk::FsNode>& nodes,
                 const TreeFile& stored, const LeafScans& scans, bool reading_allowed,
                 const std::function<void(std::string_view rel)>& on_file, const BuildEnv& env) {
  return Reconciler(root, nodes, stored, scans, reading_allowed, on_file, env).run();
}

}  // namespace tessomar_project::tree
