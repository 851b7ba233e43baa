#pragma once
// The piece of a card around a position, for copying what a search found: the sentence, the
// paragraph or the whole card. A pure function over valid UTF-8 text (card bodies as decoded).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessomar_project::copy_scope {

// Scope byte: 0 sentence, 2 the whole card, any other value paragraph.
inline constexpr std::uint8_t kSentence = 0;
inline constexpr std::uint8_t kParagraph = 1;
inline constexpr std::uint8_t kCard = 2;

struct Cut {
  std::string text;
  std::uint8_t scope = kCard;  // the scope used: the one asked for, or kCard on falling back
  bool operator==(const Cut&) const = default;
};

// The sentence or paragraph of `body` that holds `char_pos` (a count of characters from the start
// of the body), the one before it when the position lies in the gap between two, the last one when
// it lies past them, as it stands in the body (its own line ends kept). The whole body trimmed,
// with kCard, when asked for the card, when no position is given, or when the body has no piece.
// Linear in the body's length.
Cut cut_by_scope(std::string_view body, std::optional<std::size_t> char_pos, std::uint8_t scope);

}  // namespace tessomar_project::copy_scope
