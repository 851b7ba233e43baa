#pragma once
// A card's format as its file's extension names it. Stored files, tree records and the companion
// keep the extension's word ("md", "txt", "typ"); code compares the enum and converts here.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/word_table.h"

namespace tessomar_common {

// Ordered plain text < Markdown < Typst: combining cards converts each one up to the highest.
enum class CardFormat : std::uint8_t { txt = 0, md = 1, typ = 2 };

inline constexpr std::pair<std::string_view, CardFormat> kCardFormatWords[] = {
    {"md", CardFormat::md},
    {"txt", CardFormat::txt},
    {"typ", CardFormat::typ},
    {"markdown", CardFormat::md},
};

// The format a card's lower-cased extension names ("markdown" is Markdown too); none for any other
// word, a folder's empty one included.
constexpr std::optional<CardFormat> card_format(std::string_view extension) {
  return value_of_word(kCardFormatWords, extension);
}

// "md", "txt" or "typ": the word files and the companion use.
constexpr std::string_view format_name(CardFormat format) { return word_of_value(kCardFormatWords, format); }

// Whether cards of the format have headings: Markdown's and Typst's, not plain text's.
constexpr bool has_headings(CardFormat format) { return format != CardFormat::txt; }

}  // namespace tessomar_common
