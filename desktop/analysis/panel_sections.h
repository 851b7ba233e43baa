#pragma once
// What each tab of the statistics panel shows, as plain data in the interface language: its
// sections, each a title, a unit, a help text and a body of pieces (ring gauges, bars, label and
// value pairs, word chips, an "n more" line, the no-data line, a line of advice). The view turns
// each piece into its widget; the lists' caps, the bars' scaling and the writing of figures live
// here. Category names and markers are shown as the dictionary writes them, in either language.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotate/report.h"
#include "stats/stats.h"

namespace tessomar_desktop::analysis {

struct Gauge {
  std::string id;
  std::string label;
  std::uint8_t value = 0;
  bool operator==(const Gauge&) const = default;
};

struct Bar {
  std::string label;
  std::uint64_t count = 0;
  float fraction = 0;  // of the track, 0..1
  bool operator==(const Bar&) const = default;
};

struct Chip {
  std::string word;
  std::uint64_t count = 1;  // shown when above 1
  std::string tooltip;      // none when empty
  bool operator==(const Chip&) const = default;
};

struct Piece {
  enum class Kind : std::uint8_t { gauges, bars, pairs, chips, more, no_data, advice };
  Kind kind = Kind::no_data;
  std::vector<Gauge> gauges;
  std::vector<Bar> bars;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<Chip> chips;
  std::uint64_t more = 0;
  std::string text;  // the advice line
};

struct Section {
  std::string title;
  std::optional<std::string> unit;
  std::string help;
  std::vector<Piece> body;
};

// Lists are capped so that a long card cannot flood the panel.
inline constexpr std::size_t kParagraphBars = 30;
inline constexpr std::size_t kFrequentChips = 20;
inline constexpr std::size_t kMarkerChips = 60;

// A figure with exactly one digit after the point: 3 → "3.0", 12.5 → "12.5".
std::string one_decimal(double value);
// Bars scaled to the largest count, in the given order; the no-data line when every count is 0.
Piece bar_group(const std::vector<std::pair<std::string, std::uint64_t>>& items);
// The tooltip of a marker chip: its categories joined by " / " (none when unclassified), then the
// first example's sentence and, when it has an author, "——" with the author and the title.
std::string marker_tooltip(const tessomar_annotate::EntryInfo& entry);

// The sections of a tab (0 overall, 1 words, 2 syntax, 3 passage, 4 metadiscourse). The
// metadiscourse tab without a report has none: the panel then shows the no-data line alone.
std::vector<Section> tab_sections(int tab, const tessomar_stats::Stats& stats, const tessomar_annotate::Report* report);

}  // namespace tessomar_desktop::analysis
