#include "desktop/session/list_index.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "common/parallel.h"

namespace tessomar_desktop::data {

std::size_t ListIndex::slot_of(const std::vector<Card>& cards, std::string_view id) const {
  const std::size_t mask = at_.size() - 1;
  for (std::size_t s = std::hash<std::string_view>{}(id) & mask;; s = (s + 1) & mask)
    if (at_[s] == kFree || cards[at_[s]].id == id) return s;
}

namespace {

// A list is indexed on one more thread for each this many cards: the ids, parents and depths of a
// large project's cards lie in as many blocks of memory, and one thread waiting on each in turn
// took longer than a frame at a hundred thousand cards.
constexpr std::size_t kCardsPerThread = 4096;
constexpr std::size_t kCardsPerBatch = 512;

// What the first, shared pass learns of a card's parent against the card before it.
enum class ParentSeen : std::uint8_t { none, same_as_previous, other };

}  // namespace

void ListIndex::insert(const std::vector<Card>& cards, std::uint32_t i) {
  const std::string& id = cards[i].id;
  const std::size_t mask = at_.size() - 1;
  for (std::size_t s = std::hash<std::string_view>{}(id) & mask;; s = (s + 1) & mask) {
    std::atomic_ref<std::uint32_t> slot(at_[s]);
    std::uint32_t held = slot.load(std::memory_order_acquire);
    for (;;) {
      if (held == kFree) {
        if (slot.compare_exchange_weak(held, i, std::memory_order_acq_rel, std::memory_order_acquire)) return;
        continue;
      }
      if (cards[held].id != id) break;
      // The first of equal ids is the one found, whichever thread came to the slot first.
      if (held < i || slot.compare_exchange_weak(held, i, std::memory_order_acq_rel, std::memory_order_acquire)) return;
    }
  }
}

void ListIndex::refresh(const std::vector<Card>& cards, std::uint64_t revision) {
  if (built_ && revision == revision_ && cards.data() == cards_at_ && cards.size() == cards_count_) return;
  built_ = true;
  revision_ = revision;
  cards_at_ = cards.data();
  cards_count_ = cards.size();
  const auto count = static_cast<std::uint32_t>(cards.size());
  std::size_t slots = 2;
  while (slots < 2 * cards.size()) slots *= 2;
  at_.assign(slots, kFree);
  // The shared pass reads each card once and keeps what the rest needs side by side.
  std::vector<std::uint32_t> depths(count);
  std::vector<char> folder(count);
  std::vector<ParentSeen> parents(count);
  const std::size_t threads = std::min(tessomar_common::usable_cores(), cards.size() / kCardsPerThread);
  tessomar_common::parallel_for(
      count, threads,
      [&](std::size_t at) {
        const auto i = static_cast<std::uint32_t>(at);
        const Card& c = cards[i];
        insert(cards, i);
        depths[i] = c.depth;
        folder[i] = c.kind == tessomar_project::NodeKind::folder;
        if (!c.parent) {
          parents[i] = ParentSeen::none;
        } else {
          const bool same = i > 0 && cards[i - 1].parent && *cards[i - 1].parent == *c.parent;
          parents[i] = same ? ParentSeen::same_as_previous : ParentSeen::other;
        }
      },
      kCardsPerBatch);
  folders_.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (folder[i]) folders_.push_back(i);
  }
  has_children_.assign(cards.size(), false);
  // Siblings stand together, so their parent is mostly the one just looked up.
  std::uint32_t parent = kFree;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (parents[i] == ParentSeen::none) continue;
    if (parents[i] == ParentSeen::other) parent = at_[slot_of(cards, *cards[i].parent)];
    if (parent != kFree) has_children_[parent] = true;
  }
  // A subtree is the run of deeper nodes after its root, as in tree order.
  subtree_end_.assign(cards.size(), count);
  child_count_.assign(cards.size(), 0);
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i < count; ++i) {
    while (!open.empty() && depths[open.back()] >= depths[i]) {
      subtree_end_[open.back()] = i;
      open.pop_back();
    }
    if (!open.empty() && depths[open.back()] + 1 == depths[i]) ++child_count_[open.back()];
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
