#pragma once
// The status words an author picks for a card. A node's status is free text in tree.yaml (the
// companion or an older version may have written any word there); these are the ones the
// application offers, and a node without a status counts as a draft.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessomar_project {

enum class CardStatus : std::uint8_t { to_write, draft, revising, final, archived };

// In the order the status menu offers them.
inline constexpr std::array kCardStatuses{CardStatus::to_write, CardStatus::draft, CardStatus::revising,
                                          CardStatus::final, CardStatus::archived};

// What a node without a status counts as.
inline constexpr CardStatus kDefaultStatus = CardStatus::draft;

// The stored word: "待写", "草稿", "修改中", "定稿" or "归档".
constexpr std::string_view status_word(CardStatus status) {
  switch (status) {
    case CardStatus::to_write: return "待写";
    case CardStatus::draft: return "草稿";
    case CardStatus::revising: return "修改中";
    case CardStatus::final: return "定稿";
    case CardStatus::archived: return "归档";
  }
  return "草稿";
}

// The status a stored word names exactly; none for any other text.
constexpr std::optional<CardStatus> status_from_word(std::string_view word) {
  for (CardStatus status : kCardStatuses)
    if (status_word(status) == word) return status;
  return std::nullopt;
}

}  // namespace tessomar_project
