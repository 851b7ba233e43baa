/*
 * Serves the tree filter from a short list of recent answers and otherwise filters afresh,
 * starting from the longest kept query that the new one contains. A change in the list's revision,
 * address or size drops the kept answers first. The reference returned points into the memo and
 * may not outlive the next call.
 */
#include "desktop/cards/filter_memo.h"

#include "common/utf8.h"

namespace tessomar_desktop::data {

namespace utf8 = tessomar_common::utf8;

const std::vector<std::size_t>& FilterMemo::filtered(const std::vector<Card>& cards, std::uint64_t revision,
                                                     std::string_view text, const std::optional<std::string>& status,
                                                     const TextHolders* holders, bool found_now) {
  // A list moved or resized without its revision raised is still not taken for the same list.
  if (revision != revision_ || cards.data() != cards_at_ || cards.size() != cards_count_) {
    answers_.clear();
    revision_ = revision;
    cards_at_ = cards.data();
    cards_count_ = cards.size();
  }
  std::string query = utf8::to_lower(utf8::trim(text));
  const Answer* narrowest = nullptr;
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    if (it->status != status) continue;
    if (it->query == query) {
      // Moved out before `erase` destroys it; the loop cannot go on afterwards, as its iterator is
      // then invalid.
      Answer hit = std::move(*it);
      answers_.erase(it);
      answers_.push_front(std::move(hit));
      return answers_.front().found;
    }
    // Every card that holds the new text holds the old one too.
    if (query.find(it->query) != std::string::npos && (narrowest == nullptr || it->query.size() > narrowest->query.size())) {
      // With "ca" and "car" both kept, "card" is tried only on what "car" found.
      narrowest = &*it;
    }
  }
  std::vector<std::size_t> found = filtered_cards(cards, text, status, holders, narrowest ? &narrowest->found : nullptr);
  // An empty query is kept even while the texts are still being searched.
  if (!found_now && !query.empty()) {
    passing_ = std::move(found);
    return passing_;
  }
  answers_.push_front({std::move(query), status, std::move(found)});
  if (answers_.size() > kKept) answers_.pop_back();
  return answers_.front().found;
}

}  // namespace tessomar_desktop::data
