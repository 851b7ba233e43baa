#pragma once
// The tree filter's recent answers over one card list. A render pass asks for the filtered rows
// several times and every keystroke in the filter asks again, so an answer is kept, and a text that
// holds an earlier one (the author typed on) is only tried on the cards that one kept.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/session/card_list.h"

namespace tessomar_desktop::data {

class FilterMemo {
 public:
  // `filtered_cards` for the list as it is at `revision`, which every change of the list raises.
  // Only for a filter that is on. `holders` are the cards whose text holds the filter's text;
  // `found_now` says they were found in the list as it is now: only then is the answer kept.
  const std::vector<std::size_t>& filtered(const std::vector<Card>& cards, std::uint64_t revision, std::string_view text,
                                           const std::optional<std::string>& status, const TextHolders* holders,
                                           bool found_now);

 private:
  struct Answer {
    std::string query;  // trimmed and lower-cased
    std::optional<std::string> status;
    std::vector<std::size_t> found;
  };
  // Enough for typing on and deleting back over a few characters.
  static constexpr std::size_t kKept = 8;
  std::uint64_t revision_ = 0;
  const Card* cards_at_ = nullptr;
  std::size_t cards_count_ = 0;
  std::deque<Answer> answers_;  // the newest first
  // An answer given while the texts are still searched, not kept.
  std::vector<std::size_t> passing_;
};

}  // namespace tessomar_desktop::data
