#pragma once
// The form of the text tables, for the lookup and its tests.

#include <span>
#include <string_view>

namespace i18n {

// One key with its Chinese and English texts (UTF-8, never empty).
struct Entry {
  std::string_view key;
  std::string_view zh;
  std::string_view en;
};

// Keys are ordered by length first and then byte by byte, so a lookup goes straight to the keys of
// its own length and a length no key has is answered at once.
constexpr bool key_less(std::string_view a, std::string_view b) noexcept {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// One text table: its entries sorted by `key_less`, with no key twice.
struct Table {
  std::string_view name;
  std::span<const Entry> entries;
};

// The entry of `key` in `table`, or null when the table does not have it.
const Entry* find(std::span<const Entry> table, std::string_view key) noexcept;

// Every table in the order the lookup asks them. No key is in two tables, so the order only
// decides how soon a key is found.
std::span<const Table> tables_in_lookup_order() noexcept;

}  // namespace i18n
