#pragma once
// The newest recorded modification time in a node's subtree: the node itself and every node its
// `order` lists reach. Used by the card listing and by sorting a folder by time. The order lists
// of a record edited in memory may hold a cycle; every function here survives one and then gives
// the maximum over everything reachable.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "project/cards.h"
#include "project/records.h"

namespace tessomar_project {

// Raises `best` to `t` when `t` is known and newer.
void keep_newest(std::optional<std::uint64_t>& best, std::optional<std::uint64_t> t);

// The newest time of every id the record names (nodes, order keys and children, work_root, and
// "_root"), each subtree reduced once.
NewestTimes newest_times_of_tree(const TreeFile& tree);

// The same keyed by views of the record's own ids (and "_root"): valid while the record is unchanged.
NewestTimeViews newest_time_views(const TreeFile& tree);

// The newest time of one node's subtree. `memo` is read and filled; `in_progress` must be empty on
// entry and is empty again on return.
std::optional<std::uint64_t> newest_time_of_node(const TreeFile& tree, const std::string& id,
                                                 NewestTimes& memo,
                                                 std::unordered_set<std::string>& in_progress);

// The recursive pass behind 一个节点的最新mtime: stops with `cycle` set as soon as an id is met
// again while its own subtree is still being reduced.
struct SubtreeTime {
  std::optional<std::uint64_t> time;
  bool cycle = false;
};
SubtreeTime subtree_newest_time(const TreeFile& tree, const std::string& id, NewestTimes& memo,
                                std::unordered_set<std::string>& in_progress);

}  // namespace tessomar_project
