#pragma once
// Tree reconciliation: a fresh walk of a project folder against the stored tree record. It is the
// one place where node ids are given out:
// - a node found at its recorded path keeps its id (a lost record never reclaims a path);
// - a card file moved or renamed keeps its id when its content fingerprint (sha256 and size), or
//   for a file that could not be scanned its non-zero size and modification time, identifies
//   exactly one vanished record and no other new file shares that key;
// - every other node on disk gets a fresh random UUID; folders are matched by path only;
// - a record no longer found stays in the tree, marked lost; nothing is ever removed.
// Each folder's child order is its stored order (vanished and foreign ids dropped, each id once)
// followed by its new children, folders first, then by path in byte order. Titles, statuses,
// tags and combination sources ride along with the id unchanged.
//
// Card files are read only when needed: a file whose recorded size and time match the walk, whose
// permission bits do not bar reading it and whose record holds a character count is never read. Files that must be read are read on up to
// usable_cores() threads. Missing counts of unchanged files are filled in until the count budget
// (3 s from the start of the call) runs out; later calls fill in the rest. Cloud placeholders are
// never read.
//
// The record is reconciled in place: records are updated where they stand, new ones inserted, and
// nothing is copied whole; a Rollback can take the changes back.
//
// Apart from file reads it writes nothing and takes no lock; it may run on any thread, and the
// hooks of BuildEnv are always called on the calling thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "project/body.h"
#include "project/records.h"
#include "project/walk.h"

namespace tessomar_project::tree {

namespace fs = std::filesystem;

// How long missing character counts of unchanged cards may be filled in, from the start of a call.
inline constexpr std::chrono::seconds kCountBudget{3};

// A walk node with its place in the tree. Its paths are the walk node's own and its parent's id is
// held once per folder, all by the Resolved this node belongs to; it is made when asked, so that a
// large project keeps each path and id once.
struct ResolvedNode {
  const std::string& rel;
  const std::string& parent_id;                 // the containing folder's id, or "_root"
  const tessomar_common::Rare<std::string>& body_file;  // absolute path of a folder's `_.md`
  bool is_dir = false;

  // The absolute path under the project root `root`, made when asked: a large project would hold
  // one per card.
  std::string abs(std::string_view root) const { return walk::abs_path(root, rel); }
};

// Every walk node of a Resolved by its id, read like a map from id to ResolvedNode, in walk order.
// A large project holds one entry per card for as long as it is open, so an entry is its id in one
// block of all the ids and two slots of a table of walk indexes; the ResolvedNode is made when it
// is read, from the walk nodes of the Resolved holding the map. Entries and the nodes they give
// stay valid while that Resolved lives, moved or not.
class ResolvedMap {
 public:
  using value_type = std::pair<std::string_view, ResolvedNode>;

  class iterator {
   public:
    // What `->` reads: the entry, made for the expression that reads it.
    struct Arrow {
      value_type entry;
      const value_type* operator->() const { return &entry; }
    };
    value_type operator*() const { return {map_->id(at_), map_->node(at_)}; }
    Arrow operator->() const { return {**this}; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const iterator&) const = default;

   private:
    friend class ResolvedMap;
    iterator(const ResolvedMap* map, std::size_t at) : map_(map), at_(at) {}
    const ResolvedMap* map_;
    std::size_t at_;
  };
  using const_iterator = iterator;

  ResolvedMap() = default;
  ResolvedMap(ResolvedMap&&) = default;
  ResolvedMap& operator=(ResolvedMap&&) = default;
  // A copy would still make its nodes from the original's walk.
  ResolvedMap(const ResolvedMap&) = delete;
  ResolvedMap& operator=(const ResolvedMap&) = delete;
  // The map of `nodes` (a walk, which must outlive the map where it stands), whose node `i` has the
  // distinct id `id_of(i)` and lies in the folder at walk index `parent[i]` (the walk's size for
  // the root).
  ResolvedMap(const std::vector<walk::FsNode>& nodes, const std::function<std::string_view(std::size_t)>& id_of,
              const std::vector<std::uint32_t>& parent);

  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }
  iterator find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != end(); }
  // The node of `id`; throws std::out_of_range when there is none.
  ResolvedNode at(std::string_view id) const;
  std::size_t size() const { return id_end_.size(); }
  bool empty() const { return id_end_.empty(); }

 private:
  std::string_view id(std::size_t i) const;
  ResolvedNode node(std::size_t i) const;
  std::size_t slot(std::string_view id) const;

  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
  const walk::FsNode* nodes_ = nullptr;  // the walk's nodes, where the vector holding them keeps them
  std::vector<char> ids_;                // every id, one after another, in walk order
  std::vector<std::uint32_t> id_end_;    // per walk node: where its id ends in ids_
  std::vector<std::uint32_t> folder_of_;  // per walk node: its parent's id in parent_ids_
  std::vector<std::string> parent_ids_;  // "_root" and the ids of the folders with children
  std::vector<std::uint32_t> slots_;     // walk indexes by id (open addressing), kNone when free
};

// What a reconciliation settles besides the record itself: the walk it reconciled and where each
// of its nodes stands. Moved, never copied: a copy's nodes would name the original's paths.
struct Resolved {
  Resolved() = default;
  Resolved(Resolved&&) = default;
  Resolved& operator=(Resolved&&) = default;
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;

  std::vector<walk::FsNode> nodes;  // the walk, in walk order
  ResolvedMap resolved;             // one per walk node, by its id
  bool changed = false;             // the record differs from the stored one
};

// A reconciled record with its resolved nodes.
struct Built : Resolved {
  TreeFile tree;
};

// The changes one in-place reconciliation made to a record, so that an install that cannot be
// written can leave the record as it was. Holds the replaced pieces only, never a whole copy.
class Rollback {
 public:
  // Puts `tree`, the record the reconciliation changed, back as it was before it.
  void restore(TreeFile& tree);

 private:
  friend class Reconciler;
  // By place in the nodes once the new records are in, which is where they stay until restored.
  std::vector<std::pair<std::size_t, NodeMeta>> replaced_;  // record, its former value
  std::vector<std::size_t> inserted_;                       // rising
  std::vector<std::pair<OrderMap::iterator, std::vector<std::string>>> order_replaced_;
  std::vector<OrderMap::iterator> order_inserted_;
  std::vector<OrderMap::node_type> order_removed_;
};

// Scans made beforehand (a background scan), by relative path.
using LeafScans = std::unordered_map<std::string, format::LeafScan>;

// The clock of the count budget and a hook called with a card file's path before it is read (on
// the calling thread, in walk order, ahead of the reads it announces); tests and benchmarks
// replace them.
struct BuildEnv {
  tessomar_common::MonoNow now = tessomar_common::steady_now();
  std::function<void(const std::string& abs)> on_read;
};

// Reconciles `nodes` (a walk of the project folder `root`: unique `rel` values, every non-empty
// parent folder itself a node) with the stored record `tree`, which becomes the reconciled record.
// The changes are noted in `rollback` when one is given. A scan of a card file is taken from
// `scans` when it holds the file's path, else read from the file when `reading_allowed`. `on_file`
// is called once per card file after its record is settled. A node whose parent is missing from
// `nodes` is listed under "_root". Never fails.
Resolved reconcile_into(const fs::path& root, std::vector<walk::FsNode> nodes, TreeFile& tree,
                        Rollback* rollback, const LeafScans& scans, bool reading_allowed,
                        const std::function<void(std::string_view rel)>& on_file, const BuildEnv& env = {});

// reconcile_into on `stored`, returned with the result.
Built build_with(const fs::path& root, std::vector<walk::FsNode> nodes, TreeFile stored,
                 const LeafScans& scans, bool reading_allowed,
                 const std::function<void(std::string_view rel)>& on_file, const BuildEnv& env = {});

}  // namespace tessomar_project::tree
