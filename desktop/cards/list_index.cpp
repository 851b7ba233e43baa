#include "desktop/cards/list_index.h"

namespace tessomar_desktop::data {

void ListIndex::refresh(const std::vector<Card>& cards, std::uint64_t revision) {
  if (built_ && revision == revision_ && cards.data() == cards_at_ && cards.size() == cards_count_) return;
  built_ = true;
  revision_ = revision;
  cards_at_ = cards.data();
  cards_count_ = cards.size();
  at_.clear();
  at_.reserve(cards.size());
  folders_.clear();
  for (std::size_t i = 0; i < cards.size(); ++i) {
    at_.try_emplace(cards[i].id, i);
    if (cards[i].kind == tessomar_project::NodeKind::folder) folders_.push_back(i);
  }
  has_children_.assign(cards.size(), false);
  for (const Card& c : cards) {
    if (!c.parent) continue;
    const auto parent = at_.find(*c.parent);
    if (parent != at_.end()) has_children_[parent->second] = true;
  }
  // A subtree is the run of deeper nodes after its root, as in tree order.
  subtree_end_.assign(cards.size(), cards.size());
  child_count_.assign(cards.size(), 0);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    while (!open.empty() && cards[open.back()].depth >= cards[i].depth) {
      subtree_end_[open.back()] = i;
      open.pop_back();
    }
    if (!open.empty() && cards[open.back()].depth + 1 == cards[i].depth) ++child_count_[open.back()];
    open.push_back(i);
  }
}

void ListIndex::texts_changed(const std::vector<Card>& cards, std::uint64_t revision) {
  // Only an index current right before this one change is carried over.
  if (built_ && revision_ + 1 == revision && cards.data() == cards_at_ && cards.size() == cards_count_) revision_ = revision;
}

void ListIndex::build(const std::vector<Card>& cards) { refresh(cards, revision_); }

void ListIndex::handed_over(const std::vector<Card>& cards, std::uint64_t revision) {
  if (built_ && cards.data() == cards_at_ && cards.size() == cards_count_) revision_ = revision;
}

const Card* ListIndex::find(const std::vector<Card>& cards, std::uint64_t revision, const std::string& id) {
  refresh(cards, revision);
  const auto it = at_.find(id);
  return it == at_.end() ? nullptr : &cards[it->second];
}

std::vector<TreeRowRef> ListIndex::visible_rows(const std::vector<Card>& cards, std::uint64_t revision,
                                                const IdSet& collapsed) {
  refresh(cards, revision);
  std::vector<TreeRowRef> rows;
  for (std::size_t i = 0; i < cards.size();) {
    const bool has_children = has_children_[i];
    rows.push_back({i, has_children});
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
  return !folders_.empty();
}

}  // namespace tessomar_desktop::data
