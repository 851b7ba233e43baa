/*
 * Reduces subtrees to their newest time with a depth-first pass that stores finished results in a
 * memo and tracks the ids on the current path. Meeting an id of that path again means a cycle; the
 * pass then gives up, and a plain walk over the reachable nodes answers instead. One template
 * serves both maps with owned ids and maps of views, and the functions for a whole record share
 * one memo across its ids. After a pass that met a cycle the path set must be cleared before the
 * next one, which time_of_node does.
 */
#include "project/newest_time.h"

#include <algorithm>
#include <vector>

namespace tessomar_project {

namespace {

std::optional<std::uint64_t> own_time(const TreeFile& tree, const std::string& id) {
  auto it = tree.nodes.find(id);
  // An id known only from the order lists has no time of its own, yet its children still count.
  if (it == tree.nodes.end()) return std::nullopt;
  return it->second.mtime;
}

// The fallback for a subtree that holds a cycle: every reachable node once, without the memo.
std::optional<std::uint64_t> iterative_max(const TreeFile& tree, const std::string& id) {
  std::optional<std::uint64_t> best;
  std::unordered_set<std::string> visited;
  std::vector<std::string> stack{id};
  while (!stack.empty()) {
    std::string cur = std::move(stack.back());
    stack.pop_back();
    // This ends the walk in a cycle, and keeps a node listed twice from being expanded twice.
    if (!visited.insert(cur).second) continue;
    keep_newest(best, own_time(tree, cur));
    auto kids = tree.order.find(cur);
    if (kids == tree.order.end()) continue;
    for (const std::string& kid : kids->second) stack.push_back(kid);
  }
  return best;
}

// The reductions below, keyed by owned ids (the public maps) or by views of the record's own ids
// (a listing's pass over the whole record, which then copies no id).
template <class Key>
using TimesBy = std::unordered_map<Key, std::optional<std::uint64_t>>;

template <class Key>
SubtreeTime subtree_time(const TreeFile& tree, const std::string& id, TimesBy<Key>& memo,
                         std::unordered_set<Key>& in_progress) {
  // The memo is asked before the path: a node listed under two parents is finished and off the
  // path by the second visit, so it is a hit and not a cycle.
  if (auto hit = memo.find(id); hit != memo.end()) return {hit->second, false};
  if (!in_progress.insert(Key(id)).second) return {std::nullopt, true};
  std::optional<std::uint64_t> best = own_time(tree, id);
  if (auto kids = tree.order.find(id); kids != tree.order.end()) {
    for (const std::string& kid : kids->second) {
      SubtreeTime sub = subtree_time(tree, kid, memo, in_progress);
      // Leaves without storing a result, and with the ids of the current path still in
      // in_progress. Results stored earlier stay right, since a subtree is stored only once it is
      // fully reduced.
      if (sub.cycle) return sub;
      keep_newest(best, sub.time);
    }
  }
  in_progress.erase(Key(id));
  // With view keys the map points into the string behind `id`, so that string must outlive the
  // map.
  memo.insert_or_assign(Key(id), best);
  return {best, false};
}

template <class Key>
std::optional<std::uint64_t> time_of_node(const TreeFile& tree, const std::string& id, TimesBy<Key>& memo,
                                          std::unordered_set<Key>& in_progress) {
  SubtreeTime pass = subtree_time(tree, id, memo, in_progress);
  if (!pass.cycle) return pass.time;
  in_progress.clear();
  return iterative_max(tree, id);
}

}  // namespace

SubtreeTime subtree_newest_time(const TreeFile& tree, const std::string& id, NewestTimes& memo,
                                std::unordered_set<std::string>& in_progress) {
  return subtree_time(tree, id, memo, in_progress);
}

std::optional<std::uint64_t> newest_time_of_node(const TreeFile& tree, const std::string& id,
                                                 NewestTimes& memo,
                                                 std::unordered_set<std::string>& in_progress) {
  return time_of_node(tree, id, memo, in_progress);
}

NewestTimeViews newest_time_views(const TreeFile& tree) {
  std::vector<const std::string*> ids;
  ids.reserve(tree.nodes.size() * 2 + tree.order.size() + 1);
  for (const auto& [id, meta] : tree.nodes) ids.push_back(&id);
  for (const auto& [parent, kids] : tree.order) {
    ids.push_back(&parent);
    for (const std::string& kid : kids) ids.push_back(&kid);
  }
  if (tree.work_root) ids.push_back(&*tree.work_root);

  NewestTimeViews result;
  result.reserve(ids.size());
  std::unordered_set<std::string_view> in_progress;
  // Static because the returned map keeps a view of it.
  static const std::string root = kRootId;
  result.insert_or_assign(root, time_of_node(tree, root, result, in_progress));
  // Storing the fallback's result lets later ids build on it. Say A (time 5) and B (time 9) list
  // each other and A comes first: A meets the cycle and the fallback gives 9, then B finds A in
  // the memo and gives 9 too.
  for (const std::string* id : ids)
    if (!result.contains(*id)) result.insert_or_assign(*id, time_of_node(tree, *id, result, in_progress));
  return result;
}

NewestTimes newest_times_of_tree(const TreeFile& tree) {
  NewestTimeViews views = newest_time_views(tree);
  NewestTimes result;
  result.reserve(views.size());
  // Copies the ids, so this map does not depend on the record afterwards.
  for (const auto& [id, time] : views) result.emplace(id, time);
  return result;
}

void keep_newest(std::optional<std::uint64_t>& best, std::optional<std::uint64_t> t) {
  // An unknown `t` changes nothing, while a time of 0 counts as known.
  if (t && (!best || *t > *best)) best = t;
}

}  // namespace tessomar_project
