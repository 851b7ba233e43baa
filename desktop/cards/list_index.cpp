/*
 * Answers lookups by id, visible rows and child counts over a flat card list from tables of
 * positions. Each query goes through `refresh`, which rebuilds the tables only when the list's
 * revision, address or length has changed. The list must stand in tree order, every node followed
 * directly by its deeper ones, or the subtree ranges are wrong.
 */
#include "desktop/cards/list_index.h"

#include <functional>

namespace tessomar_desktop::data {

std::size_t ListIndex::slot_of(const std::vector<Card>& cards, std::string_view id) const {
  const std::size_t mask = at_.size() - 1;
  // Linear probing, wrapped by the mask. It ends even for an unknown id because `refresh` leaves
  // at least half of the slots free.
  for (std::size_t s = std::hash<std::string_view>{}(id) & mask;; s = (s + 1) & mask)
    if (at_[s] == kFree || cards[at_[s]].id == id) return s;
}

void ListIndex::refresh(const std::vector<Card>& cards, std::uint64_t revision) {
  if (built_ && revision == revision_ && cards.data() == cards_at_ && cards.size() == cards_count_) return;
  built_ = true;
  revision_ = revision;
  cards_at_ = cards.data();
  cards_count_ = cards.size();
  const auto count = static_cast<std::uint32_t>(cards.size());
  // A power of two, as the mask in `slot_of` needs: 3 cards get 8 slots, and an empty list still
  // gets 2, so a lookup finds a free one.
  std::size_t slots = 2;
  while (slots < 2 * cards.size()) slots *= 2;
  at_.assign(slots, kFree);
  folders_.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    // The first of equal ids is the one found.
    if (std::uint32_t& at = at_[slot_of(cards, cards[i].id)]; at == kFree) at = i;
    if (cards[i].kind == tessomar_project::NodeKind::folder) folders_.push_back(i);
  }
  has_children_.assign(cards.size(), false);
  // Siblings stand together, so their parent is mostly the one just looked up.
  const std::string* parent_id = nullptr;
  std::uint32_t parent = kFree;
  for (const Card& c : cards) {
    if (!c.parent) continue;
    if (parent_id == nullptr || *parent_id != *c.parent) {
      parent_id = &*c.parent;
      parent = at_[slot_of(cards, *c.parent)];
    }
    // A parent id that is not in the list leaves `kFree` here and marks nothing.
    if (parent != kFree) has_children_[parent] = true;
  }
  // A subtree is the run of deeper nodes after its root, as in tree order.
  subtree_end_.assign(cards.size(), count);
  child_count_.assign(cards.size(), 0);
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i < count; ++i) {
    // For depths 0, 1, 2, 1 the last node closes nodes 2 and 1 with end 3, while node 0 keeps the
    // preset end 4; the child counts come to 2, 1, 0, 0.
    while (!open.empty() && cards[open.back()].depth >= cards[i].depth) {
      subtree_end_[open.back()] = i;
      open.pop_back();
    }
    if (!open.empty() && cards[open.back()].depth + 1 == cards[i].depth) ++child_count_[open.back()];
    open.push_back(i);
  }
}

// For changes that leave ids, kinds, parents, depths and order alone, since no table is rebuilt.
// From revision 7 a step to 8 is carried over; a jump to 9 is not, and the next query rebuilds.
void ListIndex::texts_changed(const std::vector<Card>& cards, std::uint64_t revision) {
  // Only an index current right before this one change is carried over.
  if (built_ && revision_ + 1 == revision && cards.data() == cards_at_ && cards.size() == cards_count_) revision_ = revision;
}

void ListIndex::build(const std::vector<Card>& cards) { refresh(cards, revision_); }

// Moving a vector keeps its buffer, so an index built before the move still matches by address and
// length and only takes on the new revision.
void ListIndex::handed_over(const std::vector<Card>& cards, std::uint64_t revision) {
  if (built_ && cards.data() == cards_at_ && cards.size() == cards_count_) revision_ = revision;
}

const Card* ListIndex::find(const std::vector<Card>& cards, std::uint64_t revision, const std::string& id) {
  refresh(cards, revision);
  const std::uint32_t at = at_[slot_of(cards, id)];
  return at == kFree ? nullptr : &cards[at];
}

std::vector<TreeRowRef> ListIndex::visible_rows(const std::vector<Card>& cards, std::uint64_t revision,
                                                const IdSet& collapsed) {
  refresh(cards, revision);
  std::vector<TreeRowRef> rows;
  for (std::size_t i = 0; i < cards.size();) {
    const bool has_children = has_children_[i];
    rows.push_back({i, has_children});
    // Jumps past the whole subtree, so folds inside a collapsed folder are not even looked at.
    i = has_children && collapsed.count(cards[i].id) ? subtree_end_[i] : i + 1;
  }
  return rows;
}

std::size_t ListIndex::child_count(const std::vector<Card>& cards, std::uint64_t revision, std::size_t index) {
  refresh(cards, revision);
  return index < child_count_.size() ? child_count_[index] : 0;
}

bool ListIndex::all_collapsed(const std::vector<Card>& cards, std::uint64_t revision, const IdSet& collapsed) {
  refresh(cards, revision);
  for (std::size_t i : folders_) {
    if (!collapsed.count(cards[i].id)) return false;
  }
  // A list without folders does not count as all collapsed.
  return !folders_.empty();
}

}  // namespace tessomar_desktop::data
