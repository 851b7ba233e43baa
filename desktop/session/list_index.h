#pragma once
// What the window looks up in the open project's card list on every render pass, worked out once
// per revision of the list: a card by id, whether a node has children, where a subtree ends,
// which nodes are folders and how many nodes lie directly in each. Walking ten thousand cards on
// every pass is what made a pass grow with the project; with this a pass costs what it shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/session/card_list.h"

namespace tessomar_desktop::data {

class ListIndex {
 public:
  // The card with `id`, or null; `revision` is raised by every change of `cards`.
  const Card* find(const std::vector<Card>& cards, std::uint64_t revision, const std::string& id);
  // `visible_rows` of the list at `revision`, skipping each folded subtree in one step.
  std::vector<TreeRowRef> visible_rows(const std::vector<Card>& cards, std::uint64_t revision, const IdSet& collapsed);
  // How many nodes lie directly in node `index` of the list at `revision`: the nodes one level
  // deeper in its run of deeper nodes.
  std::size_t child_count(const std::vector<Card>& cards, std::uint64_t revision, std::size_t index);
  // `all_collapsed` of the list at `revision`.
  bool all_collapsed(const std::vector<Card>& cards, std::uint64_t revision, const IdSet& collapsed);
  // Only texts changed in place, raising the list to `revision`: what is worked out stays (the
  // texts read in after an open would otherwise have every step of theirs rebuild it).
  void texts_changed(const std::vector<Card>& cards, std::uint64_t revision);

  // Works the index out before the list is handed to the window, off the UI thread; a moved list
  // keeps its buffer, so the index still fits it there, where `handed_over` gives it the list's
  // revision (a list copied on the way is not taken for the same one).
  void build(const std::vector<Card>& cards);
  void handed_over(const std::vector<Card>& cards, std::uint64_t revision);

 private:
  void refresh(const std::vector<Card>& cards, std::uint64_t revision);

  // A list moved or resized without its revision raised is still not taken for the same list.
  std::uint64_t revision_ = 0;
  const Card* cards_at_ = nullptr;
  std::size_t cards_count_ = 0;
  bool built_ = false;
  static constexpr std::uint32_t kFree = static_cast<std::uint32_t>(-1);
  // Enters card `i` of `cards` in `at_`; safe beside the entries of other cards on other threads.
  void insert(const std::vector<Card>& cards, std::uint32_t i);
  // The slot of `id` in `at_`: where it stands, or the free slot where it would.
  std::size_t slot_of(const std::vector<Card>& cards, std::string_view id) const;

  // Positions in the list by id, open addressed (kFree where empty, a power of two of at least
  // twice the list's size), compared with the ids of the list it was worked out for: a node per
  // id or a copy of every id would have the index of a large project allocate as much again.
  std::vector<std::uint32_t> at_;
  std::vector<bool> has_children_;
  // One past the last node of each node's subtree.
  std::vector<std::uint32_t> subtree_end_;
  std::vector<std::uint32_t> child_count_;
  std::vector<std::uint32_t> folders_;
};

}  // namespace tessomar_desktop::data
