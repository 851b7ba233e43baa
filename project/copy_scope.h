#pragma once
// The piece of a card around a position, for copying what a search found: the sentence, the
// paragraph or the whole card. A pure function over valid UTF-8 text (card bodies as decoded).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessomar_project::copy_scope {

// How much of a card around a position is copied.
enum class CopyScope : std::uint8_t { sentence, paragraph, card };

struct Cut {
  std::string text;
  CopyScope scope = CopyScope::card;  // the scope used: the one asked for, or the card on falling back
  bool operator==(const Cut&) const = default;
};

// The sentence or paragraph of `body` that holds `char_pos` (a count of characters from the start
// of the body), the one before it when the position lies in the gap between two, the last one when
// it lies past them, as it stands in the body (its own line ends kept). The whole body trimmed,
// with the card scope, when asked for the card, when no position is given, or when the body has no
// piece. Linear in the body's length.
Cut cut_by_scope(std::string_view body, std::optional<std::size_t> char_pos, CopyScope scope);

}  // namespace tessomar_project::copy_scope
