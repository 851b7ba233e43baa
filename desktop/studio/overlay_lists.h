#pragma once
// What the studio's overlays list, without widgets: the card search of the jump list and the
// reference picker with its tiers, the jump list's tab filter, the find panel's scope steps, and
// where the caret lands for a found place or a heading.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/session/text_holders.h"
#include "project/cards.h"

namespace tessomar_desktop::studio {

using CardList = std::vector<tessomar_project::model::Card>;

// The cards a query finds: those found by title (recently opened first, then in tree order), and
// those found only in their prose. An empty query finds the recently opened cards alone.
struct CardTiers {
  std::vector<std::string> titles;
  std::vector<std::string> prose;
  bool operator==(const CardTiers&) const = default;
};

inline constexpr std::size_t kRecentShown = 5;
inline constexpr std::size_t kTiersShown = 8;

// Only file cards, never `editing` nor `other`; `query` is taken trimmed and lower-cased here.
// `find_titles` answers the first tier alone; the prose tier comes from `holders`, the cards whose
// text holds the query (none while they are being found: no prose tier).
std::vector<std::string> find_titles(const CardList& cards, std::string_view query, const std::vector<std::string>& recent,
                                     const std::optional<std::string>& editing, const std::optional<std::string>& other);
CardTiers find_cards(const CardList& cards, std::string_view query, const std::vector<std::string>& recent,
                     const std::optional<std::string>& editing, const std::optional<std::string>& other,
                     const data::TextHolders* holders);

// The prose tier of `find_cards` from `found`, the cards whose text alone holds the query (as
// `text_matches` answers them, in tree order): the recently opened ones first, then the rest in
// tree order, leaving out `taken`, at most `room`.
std::vector<std::string> prose_tier(const std::vector<std::string>& found, const std::vector<std::string>& recent,
                                    const std::vector<std::string>& taken, std::size_t room);

// The jump list's tabs: every card, the recently opened ones, the ones with no words yet.
enum class JumpTab : std::uint8_t { all = 0, recent = 1, empty = 2 };
inline constexpr std::uint8_t kJumpTabs = 3;
bool jump_tab_passes(const CardList& cards, JumpTab tab, const std::vector<std::string>& recent, const std::string& id);

// The find panel's scopes as the arrows walk them: this chapter, this book, all projects, around.
std::uint8_t next_find_scope(std::uint8_t scope, bool forward);

// The highlight of an overlay's list of `rows` rows after Down or Up: one step, stopping at the ends.
std::uint64_t moved_highlight(std::uint64_t cursor, std::size_t rows, bool down);

// The character position of the caret for the found place `chars` characters into `text`: line
// ends' carriage returns before it are left out, as the line's columns do not count them.
std::size_t caret_for_found(std::string_view text, std::size_t chars);
// The character position of the start of the line holding byte `byte` of `text`.
std::size_t caret_for_line_of(std::string_view text, std::size_t byte);
// The character position right after the last character of `text` that is not white space: where
// the author goes on writing, never on the empty line after the final line feed.
std::size_t end_of_writing(std::string_view text);

}  // namespace tessomar_desktop::studio
