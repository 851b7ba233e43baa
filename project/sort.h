#pragma once
// Ordering the children of one folder by name or by time. Sorting changes only the stored child
// order (Project::sort_children, Project::set_order in project/project.h); files keep their names
// and places. Pure functions here.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

namespace tessomar_project::sort {

// Sort keys of the children of one folder, computed once before sorting.
struct ByName {
  std::unordered_map<std::string, std::pair<bool, std::string>> keys;  // id -> (is folder, name)
};
struct ByTime {
  // id -> (is folder, newest modification time of its subtree in ns)
  std::unordered_map<std::string, std::pair<bool, std::optional<std::uint64_t>>> keys;
};
using LevelKeys = std::variant<ByName, ByTime>;

// Folders before cards in both directions; then by time (timed before untimed in both
// directions, older first) or by name in natural order (ASCII digit runs by value, ASCII letters
// without case, everything else by code point). `descending` reverses only the time or name step.
// An id without keys counts as a card with an empty name and no time.
std::strong_ordering compare_keys(const LevelKeys& keys, const std::string& a, const std::string& b, bool descending);

// The natural order of two names alone (the name step of 比一比, ascending).
std::strong_ordering compare_names(std::string_view a, std::string_view b);

// Takes the run of ASCII digits at the front of `rest` and returns it; `rest` then starts at the
// first character after the run.
std::string_view take_digits(std::string_view& rest);

}  // namespace tessomar_project::sort
