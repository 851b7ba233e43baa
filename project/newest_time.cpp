#include "project/newest_time.h"

#include <algorithm>
#include <vector>

namespace tessomar_project {

namespace {

std::optional<std::uint64_t> own_time(const TreeFile& tree, const std::string& id) {
  auto it = tree.nodes.find(id);
  if (it == tree.nodes.end()) return std::nullopt;
  return it->second.mtime;
}

void raise(std::optional<std::uint64_t>& best, std::optional<std::uint64_t> t) {
  if (t && (!best || *t > *best)) best = t;
}

// The fallback for a subtree that holds a cycle: every reachable node once, without the memo.
std::optional<std::uint64_t> iterative_max(const TreeFile& tree, const std::string& id) {
  std::optional<std::uint64_t> best;
  std::unordered_set<std::string> visited;
  std::vector<std::string> stack{id};
  while (!stack.empty()) {
    std::string cur = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(cur).second) continue;
    raise(best, own_time(tree, cur));
    auto kids = tree.order.find(cur);
    if (kids == tree.order.end()) continue;
    for (const std::string& kid : kids->second) stack.push_back(kid);
  }
  return best;
}

}  // namespace

SubtreeTime subtree_newest_time(const TreeFile& tree, const std::string& id, NewestTimes& memo,
                                std::unordered_set<std::string>& in_progress) {
  if (auto hit = memo.find(id); hit != memo.end()) return {hit->second, false};
  if (!in_progress.insert(id).second) return {std::nullopt, true};
  std::optional<std::uint64_t> best = own_time(tree, id);
  if (auto kids = tree.order.find(id); kids != tree.order.end()) {
    for (const std::string& kid : kids->second) {
      SubtreeTime sub = subtree_newest_time(tree, kid, memo, in_progress);
      if (sub.cycle) return sub;
      raise(best, sub.time);
    }
  }
  in_progress.erase(id);
  memo[id] = best;
  return {best, false};
}

std::optional<std::uint64_t> newest_time_of_node(const TreeFile& tree, const std::string& id,
                                                 NewestTimes& memo,
                                                 std::unordered_set<std::string>& in_progress) {
  SubtreeTime pass = subtree_newest_time(tree, id, memo, in_progress);
  if (!pass.cycle) return pass.time;
  in_progress.clear();
  return iterative_max(tree, id);
}

NewestTimes newest_times_of_tree(const TreeFile& tree) {
  std::vector<const std::string*> ids;
  ids.reserve(tree.nodes.size() * 2 + tree.order.size() + 1);
  for (const auto& [id, meta] : tree.nodes) ids.push_back(&id);
  for (const auto& [parent, kids] : tree.order) {
    ids.push_back(&parent);
    for (const std::string& kid : kids) ids.push_back(&kid);
  }
  if (tree.work_root) ids.push_back(&*tree.work_root);

  NewestTimes result;
  result.reserve(ids.size());
  std::unordered_set<std::string> in_progress;
  const std::string root = kRootId;
  result[root] = newest_time_of_node(tree, root, result, in_progress);
  for (const std::string* id : ids) {
    if (result.contains(*id)) continue;
    std::optional<std::uint64_t> t = newest_time_of_node(tree, *id, result, in_progress);
    result[*id] = t;
  }
  return result;
}

}  // namespace tessomar_project
