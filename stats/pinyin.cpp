/*
 * Finds a character's syllable by binary search, so kReadings must be sorted by character.
 */
#include "stats/pinyin.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tessomar_stats {
namespace {

// Holds the syllable's index in kSyllables, so characters with the same reading share one string.
struct Reading {
  char32_t c;
  std::uint16_t syllable;
};

#include "pinyin_table.inc"

}  // namespace

std::optional<std::string_view> pinyin(char32_t c) {
  const Reading* it = std::lower_bound(std::begin(kReadings), std::end(kReadings), c,
                                       [](const Reading& r, char32_t v) { return r.c < v; });
  if (it == std::end(kReadings) || it->c != c) return std::nullopt;
  return kSyllables[it->syllable];
}

}  // namespace tessomar_stats
