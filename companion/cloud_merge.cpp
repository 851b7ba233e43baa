#include "companion/cloud_merge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "project/names.h"

namespace tessomar_standin::cloud {

namespace {

using Files = std::map<std::string_view, const FileEntry*>;

Files files_of(const Manifest& m) {
  Files out;
  for (const FileEntry& f : m.files) out.emplace(f.path, &f);
  return out;
}

std::optional<std::string_view> blob_at(const Files& files, std::string_view path) {
  const auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return std::string_view(it->second->blob);
}

bool is_record(std::string_view path) { return path.substr(0, 10) == ".tessomar/"; }

}  // namespace

MergePlan plan_merge(const Manifest* base, const Manifest& local, const Manifest& remote) {
  MergePlan plan;
  const Files l = files_of(local), r = files_of(remote);
  const Files b = base ? files_of(*base) : Files{};
  std::set<std::string_view> paths;
  for (const auto& [path, f] : l) paths.insert(path);
  for (const auto& [path, f] : r) paths.insert(path);
  for (std::string_view path : paths) {
    const auto here = blob_at(l, path), there = blob_at(r, path);
    if (here == there) continue;
    const auto was = blob_at(b, path);
    const bool known = base != nullptr;
    if (known && here == was) {
      // Changed in the cloud only.
      if (there) {
        plan.take.push_back(*r.at(path));
      } else {
        plan.remove.emplace_back(path);
      }
      continue;
    }
    plan.local_changes = true;
    if (known && there == was) continue;  // changed here only
    if (!there) continue;                 // removed in the cloud, changed or added here: it stays
    if (!here) {
      // Removed here (or never here), changed (or added) in the cloud: its text comes in.
      plan.take.push_back(*r.at(path));
      continue;
    }
    // Both sides hold their own version.
    if (!is_record(path)) plan.beside.push_back(*r.at(path));
  }
  // Moves against changes: the old text at a new place on one side, a new text at the old place on
  // the other.
  const auto moved_to = [&](const Files& mover, const Files& other, std::string_view old_blob) -> std::optional<std::string> {
    for (const auto& [path, f] : mover)
      if (f->blob == old_blob && !b.contains(path) && !other.contains(path) && !is_record(path)) return std::string(path);
    return std::nullopt;
  };
  // A card both sides moved, each to a place of its own, with its text unchanged (renamed to two
  // names, or renamed on one and moved into a folder on the other; the cloud's move may have come
  // with a change at the old place, kept twice there): one move, the cloud's, which every other
  // computer already follows. This computer's copy goes, and the book keeps the card once. Only a
  // text that was one card's alone in the base counts, so two cards that happen to read alike
  // are never taken for one.
  std::set<std::string_view> single_card_texts;
  {
    std::map<std::string_view, int> count;
    for (const auto& [path, f] : b) count[f->blob] += 1;
    for (const auto& [blob, n] : count)
      if (n == 1) single_card_texts.insert(blob);
  }
  std::set<std::string_view> moved_both;
  for (const auto& [path, was] : b) {
    if (is_record(path) || l.contains(path) || !single_card_texts.contains(was->blob)) continue;
    const auto mine = moved_to(l, r, was->blob), theirs = moved_to(r, l, was->blob);
    if (!mine || !theirs) continue;
    plan.remove.push_back(*mine);
    moved_both.insert(path);
  }
  for (const auto& [path, was] : b) {
    if (is_record(path) || moved_both.contains(path)) continue;
    const auto here = blob_at(l, path), there = blob_at(r, path);
    if (here && !there && *here != was->blob)
      if (auto p = moved_to(r, l, was->blob)) plan.moved_there.emplace_back(std::string(path), std::move(*p));
    if (there && !here && *there != was->blob)
      if (auto p = moved_to(l, r, was->blob)) plan.moved_here.emplace_back(std::string(path), std::move(*p));
  }
  // The book ends with one side's structure file, which lists that side's cards: a card the merge
  // leaves on disk that it does not list (one side moved it while the other changed it at its old
  // place) is recorded by opening the book once the files are in place.
  // A structure file the same on both sides lists what both list.
  constexpr std::string_view kTree = ".tessomar/tree.yaml";
  const bool tree_from_cloud = std::any_of(plan.take.begin(), plan.take.end(), [&](const FileEntry& f) { return f.path == kTree; });
  const bool tree_kept_here = !tree_from_cloud && blob_at(l, kTree) != blob_at(r, kTree);
  const std::set<std::string_view> removed(plan.remove.begin(), plan.remove.end());
  for (std::string_view path : paths) {
    if (is_record(path) || !tessomar_project::model::is_card_file(path.substr(path.rfind('/') + 1))) continue;
    const bool kept_here = l.contains(path) && !removed.contains(path) && !r.contains(path);
    const bool brought = r.contains(path) && !l.contains(path);
    if ((tree_from_cloud && kept_here) || (tree_kept_here && brought)) plan.structure_short = true;
  }
  const std::set<std::string_view> ld(local.dirs.begin(), local.dirs.end()), rd(remote.dirs.begin(), remote.dirs.end());
  const std::set<std::string_view> bd = base ? std::set<std::string_view>(base->dirs.begin(), base->dirs.end())
                                             : std::set<std::string_view>{};
  for (std::string_view d : rd) {
    if (ld.contains(d)) continue;
    if (base && bd.contains(d)) {
      plan.local_changes = true;  // removed here
      continue;
    }
    plan.make_dirs.emplace_back(d);
  }
  for (std::string_view d : ld) {
    if (rd.contains(d)) continue;
    if (base && bd.contains(d)) {
      plan.drop_dirs.emplace_back(d);
    } else {
      plan.local_changes = true;  // made here
    }
  }
  // Sorted paths put a folder before what lies in it: make in that order, drop in the reverse.
  std::sort(plan.make_dirs.begin(), plan.make_dirs.end());
  std::sort(plan.drop_dirs.rbegin(), plan.drop_dirs.rend());
  return plan;
}

}  // namespace tessomar_standin::cloud
