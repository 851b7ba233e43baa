#pragma once
// What the chat page shows, decided without Qt: a hit card's source line, the citation marks of an
// answer, which hits a turn lays out, the history's groups by age and the project filter's chips.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspace/ask.h"

namespace tessomar_desktop::chat {

// "name / path", or whichever of the two is not blank, each trimmed.
std::string source_line(std::string_view project_name, std::string_view path);

// A "[digits]" in an answer: byte positions of "[" and just after "]", and the number.
struct CitationMark {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint64_t number = 0;
  bool operator==(const CitationMark&) const = default;
};
std::vector<CitationMark> citation_marks(std::string_view text);

// The hits a turn shows (positions in its hit list: cited ones first by citation number, then
// uncited ones topped up to three, or all with `show_all`) and how many it leaves out. With a
// project filter only that project's hits and the cited ones are candidates.
struct LaidOut {
  std::vector<std::size_t> shown;
  std::size_t left_out = 0;
};
LaidOut cards_of_turn(const std::vector<tessomar_workspace::ask::AskHit>& hits,
                      const std::vector<tessomar_workspace::ask::Source>* sources,
                      const std::optional<std::string>& filter, bool show_all);

enum class AgeGroup : std::uint8_t { today, this_week, earlier };
// Runs of chats of one age, measured back from `now_ms`, in list order.
std::vector<std::pair<AgeGroup, std::vector<std::size_t>>> group_by_age(std::int64_t now_ms,
                                                                        const std::vector<std::int64_t>& updated_ms);

// The distinct project names of the hits, in first-seen order.
std::vector<std::string> project_names(const std::vector<const std::vector<tessomar_workspace::ask::AskHit>*>& hit_lists);
// The chips the filter shows: (position, name) pairs, and how many projects stay hidden. Four
// show unless expanded; a chosen project beyond them takes the fourth place.
struct Chips {
  std::vector<std::pair<std::size_t, std::string>> shown;
  std::size_t hidden = 0;
};
Chips filter_chips(const std::vector<std::string>& names, const std::optional<std::string>& filter, bool expanded);

}  // namespace tessomar_desktop::chat
