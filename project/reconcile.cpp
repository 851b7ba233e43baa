#include "project/reconcile.h"

#include <algorithm>
#include <utility>

#include "common/fs.h"
#include "common/ident.h"

namespace tessomar_project::tree {

namespace {

using walk::FsNode;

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

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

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
        record_of_(nodes.size(), kNone),
        fresh_of_(nodes.size(), kNone),
        fresh_scans_(nodes.size()),
        by_size_time_(nodes.size(), false) {
    records_.reserve(stored.nodes.size());
    for (const auto& entry : stored.nodes) records_.push_back(&entry);
    node_of_.assign(records_.size(), kNone);
    on_disk_.assign(records_.size(), false);
    by_rel_.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) by_rel_.emplace(nodes[i].rel, i);
  }

  Built run() {
    assign_ids();
    Built built;
    std::vector<NodeMeta> settled = settle_records();
    fill_nodes(built.tree, settled);
    order_children(built);
    built.tree.work_root = stored_.work_root;
    built.changed = built.tree != stored_;
    return built;
  }

 private:
  const std::string& id_of(std::size_t i) const {
    return record_of_[i] != kNone ? records_[record_of_[i]]->first : fresh_ids_[fresh_of_[i]];
  }

  // A copy of the supplied scan of `rel`, else a fresh read when allowed.
  std::optional<format::LeafScan> scan_lookup(const FsNode& n) {
    if (!scans_.empty()) {
      if (auto it = scans_.find(n.rel); it != scans_.end()) return it->second;
    }
    if (!reading_allowed_ || tessomar_common::is_cloud_placeholder(n.abs)) return std::nullopt;
    if (env_.on_read) env_.on_read(n.abs);
    return format::scan_leaf(n.abs, root_);
  }

  void link(std::size_t node, std::size_t record) {
    record_of_[node] = record;
    node_of_[record] = node;
  }

  // The one record of `candidates` not yet given to a walk node, or kNone when there are more or
  // none.
  std::size_t sole_unused(const std::vector<std::size_t>& candidates) const {
    std::size_t found = kNone;
    for (std::size_t r : candidates) {
      if (node_of_[r] != kNone) continue;
      if (found != kNone) return kNone;
      found = r;
    }
    return found;
  }

  void assign_ids() {
    // By path: records in id order, so a path shared by several live records goes to the lowest.
    std::unordered_map<FpKey, std::vector<std::size_t>, FpHash> vanished_fp;
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const NodeMeta& m = records_[r]->second;
      if (auto it = by_rel_.find(m.path); it != by_rel_.end()) {
        on_disk_[r] = true;
        if (!m.lost && record_of_[it->second] == kNone) link(it->second, r);
      } else if (m.kind == NodeKind::file && m.sha256 && m.bytes) {
        vanished_fp[{*m.sha256, *m.bytes}].push_back(r);
      }
    }

    std::unordered_map<FpKey, std::vector<std::size_t>, FpHash> new_fp;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (record_of_[i] != kNone || nodes_[i].is_dir) continue;
      fresh_scans_[i] = scan_lookup(nodes_[i]);
      if (fresh_scans_[i]) new_fp[{fresh_scans_[i]->sha256, fresh_scans_[i]->bytes}].push_back(i);
    }
    for (const auto& [key, news] : new_fp) {
      if (news.size() != 1) continue;
      auto it = vanished_fp.find(key);
      if (it == vanished_fp.end()) continue;
      if (std::size_t r = sole_unused(it->second); r != kNone) link(news[0], r);
    }

    std::unordered_map<StKey, std::vector<std::size_t>, StHash> vanished_st;
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const NodeMeta& m = records_[r]->second;
      if (m.kind == NodeKind::file && !on_disk_[r] && node_of_[r] == kNone && m.bytes && *m.bytes != 0 &&
          m.mtime)
        vanished_st[{*m.bytes, *m.mtime}].push_back(r);
    }
    if (!vanished_st.empty()) {
      std::unordered_map<StKey, std::vector<std::size_t>, StHash> new_st;
      for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const FsNode& n = nodes_[i];
        if (n.is_dir || record_of_[i] != kNone || fresh_scans_[i] || !n.bytes || *n.bytes == 0 ||
            !n.mtime)
          continue;
        new_st[{*n.bytes, *n.mtime}].push_back(i);
      }
      for (const auto& [key, news] : new_st) {
        if (news.size() != 1) continue;
        auto it = vanished_st.find(key);
        if (it == vanished_st.end()) continue;
        if (std::size_t r = sole_unused(it->second); r != kNone) {
          link(news[0], r);
          by_size_time_[news[0]] = true;
        }
      }
    }

    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (record_of_[i] != kNone) continue;
      fresh_of_[i] = fresh_ids_.size();
      fresh_ids_.push_back(tessomar_common::uuid_v4());
    }
  }

  void settle_card(std::size_t i, NodeMeta& m) {
    const FsNode& n = nodes_[i];
    m.kind = NodeKind::file;
    bool current = m.sha256 && m.bytes && m.mtime && n.bytes && n.mtime && *m.bytes == *n.bytes &&
                   *m.mtime == *n.mtime;
    bool supplied = !scans_.empty() && scans_.contains(n.rel);
    if (by_size_time_[i] || fresh_scans_[i] || supplied || !current) {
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

  // The record of every walk node, by walk index.
  std::vector<NodeMeta> settle_records() {
    std::vector<NodeMeta> settled(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      NodeMeta& m = settled[i];
      if (record_of_[i] != kNone) m = records_[record_of_[i]]->second;
      m.path = n.rel;
      m.lost = false;
      if (n.is_dir) {
        m.kind = NodeKind::folder;
        m.sha256.reset();
        m.bytes.reset();
        m.mtime.reset();
        m.chars.reset();
      } else {
        settle_card(i, m);
        if (on_file_) on_file_(n.rel);
      }
    }
    return settled;
  }

  // The new `nodes`: the stored records in id order (settled, or kept as lost) merged with the
  // fresh ids in id order, so every insertion lands at the end of the map.
  void fill_nodes(TreeFile& tree, std::vector<NodeMeta>& settled) {
    std::vector<std::size_t> fresh;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (fresh_of_[i] != kNone) fresh.push_back(i);
    std::sort(fresh.begin(), fresh.end(),
              [&](std::size_t a, std::size_t b) { return id_of(a) < id_of(b); });
    auto f = fresh.begin();
    auto put_fresh_before = [&](const std::string* bound) {
      for (; f != fresh.end() && (bound == nullptr || id_of(*f) < *bound); ++f)
        tree.nodes.emplace_hint(tree.nodes.end(), id_of(*f), std::move(settled[*f]));
    };
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const auto& [id, m] = *records_[r];
      put_fresh_before(&id);
      if (node_of_[r] != kNone) {
        tree.nodes.emplace_hint(tree.nodes.end(), id, std::move(settled[node_of_[r]]));
      } else {
        auto it = tree.nodes.emplace_hint(tree.nodes.end(), id, m);
        it->second.lost = true;
      }
    }
    put_fresh_before(nullptr);
  }

  void order_children(Built& built) {
    const std::size_t root = nodes_.size();  // stands for "_root" among walk indexes
    const std::string root_id = kRootId;
    std::vector<std::size_t> parent(nodes_.size(), root);
    built.resolved.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const FsNode& n = nodes_[i];
      if (!n.parent_rel.empty()) {
        if (auto it = by_rel_.find(n.parent_rel); it != by_rel_.end()) parent[i] = it->second;
      }
      const std::string& parent_id = parent[i] == root ? root_id : id_of(parent[i]);
      built.resolved.emplace(id_of(i),
                             ResolvedNode{n.rel, parent_id, n.abs, n.body_file, n.is_dir});
    }

    // All nodes grouped by parent; within a group folders first, then by path.
    std::vector<std::size_t> sorted(nodes_.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      if (parent[a] != parent[b]) return parent[a] < parent[b];
      if (nodes_[a].is_dir != nodes_[b].is_dir) return nodes_[a].is_dir;
      return nodes_[a].rel < nodes_[b].rel;
    });

    std::vector<bool> placed(nodes_.size(), false);
    std::vector<std::pair<std::string_view, std::size_t>> by_id;  // one group's ids, sorted
    for (std::size_t begin = 0; begin < sorted.size();) {
      std::size_t p = parent[sorted[begin]];
      std::size_t end = begin;
      while (end < sorted.size() && parent[sorted[end]] == p) ++end;
      const std::string& key = p == root ? root_id : id_of(p);
      std::vector<std::string> list;
      list.reserve(end - begin);
      if (auto it = stored_.order.find(key); it != stored_.order.end()) {
        by_id.clear();
        for (std::size_t k = begin; k < end; ++k) by_id.emplace_back(id_of(sorted[k]), sorted[k]);
        std::sort(by_id.begin(), by_id.end());
        for (const std::string& id : it->second) {
          auto child = std::lower_bound(by_id.begin(), by_id.end(),
                                        std::pair<std::string_view, std::size_t>(id, 0));
          if (child == by_id.end() || child->first != id || placed[child->second]) continue;
          placed[child->second] = true;
          list.push_back(id);
        }
      }
      for (std::size_t k = begin; k < end; ++k)
        if (!placed[sorted[k]]) list.push_back(id_of(sorted[k]));
      built.tree.order.emplace(key, std::move(list));
      begin = end;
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

  std::vector<const std::pair<const std::string, NodeMeta>*> records_;  // stored, in id order
  std::unordered_map<std::string_view, std::size_t> by_rel_;            // walk rel -> walk index
  std::vector<std::size_t> record_of_;  // per walk node: its stored record, or kNone
  std::vector<std::size_t> node_of_;    // per record: its walk node, or kNone
  std::vector<bool> on_disk_;           // per record: a walk node has its path
  std::vector<std::size_t> fresh_of_;   // per walk node: index into fresh_ids_, or kNone
  std::vector<std::string> fresh_ids_;
  std::vector<std::optional<format::LeafScan>> fresh_scans_;  // this call's scans, per walk node
  std::vector<bool> by_size_time_;  // per walk node: matched by size and time
};

}  // namespace

Built build_with(const fs::path& root, const std::vector<walk::FsNode>& nodes,
                 const TreeFile& stored, const LeafScans& scans, bool reading_allowed,
                 const std::function<void(std::string_view rel)>& on_file, const BuildEnv& env) {
  return Reconciler(root, nodes, stored, scans, reading_allowed, on_file, env).run();
}

}  // namespace tessomar_project::tree
