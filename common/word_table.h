#pragma once
// Tables that name the values of an enum in the words stored files and the companion use, so the
// words are compared in one place and the code compares the enum. A table is a static array of
// {word, value} pairs.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tessomar_common {

// The value `table` gives `word` (exact bytes), none for a word it does not hold.
template <class T, std::size_t N>
constexpr std::optional<T> value_of_word(const std::pair<std::string_view, T> (&table)[N], std::string_view word) {
  for (const auto& [w, value] : table)
    if (w == word) return value;
  return std::nullopt;
}

// The first word `table` gives `value`; empty for a value it does not hold.
template <class T, std::size_t N>
constexpr std::string_view word_of_value(const std::pair<std::string_view, T> (&table)[N], T value) {
  for (const auto& [word, v] : table)
    if (v == value) return word;
  return {};
}

}  // namespace tessomar_common
