#pragma once
// What the home page shows, decided without the window: the hero card's state and the card it leads
// back to, the library totals, the statistics lines with their notes on uncounted cards, and the
// status line of the library refresh.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/cards.h"
#include "workspace/projects_meta.h"

namespace tessomar_desktop::library {

using Card = tessomar_project::model::Card;
using ProjectStats = tessomar_workspace::projects::ProjectStats;

enum class HeroState : std::uint8_t { continue_writing, start_writing, opening, no_project };

// The selected card when it is a file of `cards`, else the first file card in tree order.
std::optional<std::string> resume_card(const std::vector<Card>& cards, const std::optional<std::string>& selected);
HeroState hero_state(bool project_open, bool has_resume_card, bool opening);

// Sums over every library project.
struct LibraryTotals {
  std::uint64_t projects = 0;
  std::uint64_t cards = 0;
  std::uint64_t chars = 0;
  std::uint64_t uncounted = 0;
  std::uint64_t unreadable = 0;
  bool operator==(const LibraryTotals&) const = default;
};
LibraryTotals library_totals(const std::vector<tessomar_workspace::projects::ProjectMeta>& rows);

// `text` followed by the note of `key` with {n} = `n` in plain digits; `text` alone when `n` is 0.
std::string with_uncounted(std::string text, std::uint64_t n, const char* key);
// The open project's line: characters shortened, cards and folders grouped, the notes of the
// uncounted and of the unreadable cards.
std::string open_project_line(const ProjectStats& stats, bool english);
// A project card's or tile's line: `key` with chars, cards (and folders), the notes of the
// uncounted and of the unreadable cards.
std::string project_line(const char* key, const ProjectStats& stats, bool english);
// The line of a library row on a project card or tile: project_line of its figures, or for a
// project whose own record cannot be read, the sentence that says so.
std::string row_line(const char* key, const tessomar_workspace::projects::ProjectMeta& row, bool english);
// The unreadable note of `key` with {n}, or nothing when there is none.
std::optional<std::string> unreadable_note(const char* key, std::uint64_t n);

// The status line under the library: its text key, and whether the retry link follows it.
struct LibraryHint {
  const char* key = "";
  bool retry = false;
};
std::optional<LibraryHint> library_hint(bool loading, bool failed, bool has_rows);

}  // namespace tessomar_desktop::library
