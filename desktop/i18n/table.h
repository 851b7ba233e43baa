#pragma once
// The form of the text tables, for the lookup, the features that hold tables and their tests.

#include <algorithm>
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

// Whether `entries` are sorted by `key_less` with no key twice, as every table must be (each
// list of tables checks its own when it compiles).
constexpr bool strictly_sorted(std::span<const Entry> entries) {
  return std::adjacent_find(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
           return !key_less(a.key, b.key);
         }) == entries.end();
}

// One text table: its entries sorted by `key_less`, with no key twice.
struct Table {
  std::string_view name;
  std::span<const Entry> entries;
};

// The most tables the window may hand over.
inline constexpr std::size_t kMostWindowTables = 32;

// Hands the lookup the window's own tables (each feature's screens' texts), asked after the
// built-in ones: the texts the libraries without a window need (failures, what the companion says,
// the companion runner's and the widget kit's texts, texts shared by several features).
// Called once, by the program that makes the window (its main, or a test or picture program's),
// before it makes any window or thread and before any text is looked up; the tables are constant
// program data, read-only afterwards, so every lookup on any thread sees the same tables without a
// lock. A second call, a call after a lookup, or more than kMostWindowTables tables is a fault
// (asserted). A program that never calls it has the built-in tables only.
void use_window_tables(std::span<const Table> tables) noexcept;

// The entry of `key` in `table`, or null when the table does not have it.
const Entry* find(std::span<const Entry> table, std::string_view key) noexcept;

// Every table in the order the lookup asks them: the built-in ones, then the window's. No key is
// in two tables, so the order only decides how soon a key is found.
std::span<const Table> tables_in_lookup_order() noexcept;

}  // namespace i18n
