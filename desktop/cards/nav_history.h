#pragma once
// The browser-like history of card jumps: back and forward lists of card ids, oldest first.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessomar_desktop::nav {

inline constexpr std::size_t kHistoryCap = 50;
inline constexpr std::size_t kRecentCap = 12;

// Appends `id`, dropping the oldest entry beyond the cap.
void push_capped(std::vector<std::string>& list, const std::string& id);
// A jump from `from` to `to`: `from` goes onto the back list and the forward list empties; a jump
// to the card already open records nothing.
void fork_record(std::vector<std::string>& back, std::vector<std::string>& forward,
                 const std::optional<std::string>& from, const std::string& to);
// Puts `id` at the front of the recent cards, once, keeping at most the cap.
void remember_recent(std::vector<std::string>& recent, const std::string& id);

}  // namespace tessomar_desktop::nav
