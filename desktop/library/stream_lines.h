#pragma once
// The progress lines of the companion's streamed adoption (`init --progress`) and import
// (`import --progress`), one JSON object per line, read into records without Qt.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "project/import_item.h"

namespace tessomar_desktop::library {

// What one line of an adoption's stream reports: how many card files the companion found
// (`event` "scanned", its `total`) or how many it has taken in so far (`event` "card", its
// `done`). A count that is not a non-negative integer, and any other event, report nothing.
struct InitLine {
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> done;
};
// None when the line is not one JSON value; a line that is no object, or repeats a field, reports
// nothing.
std::optional<InitLine> read_init_line(std::string_view line);

// What one line of an import's stream reports: one outside item handled (`event` "item"), or the
// end with the outcome of every item (`event` "done", its `items`).
struct ImportLine {
  enum class Event : std::uint8_t { item, done };
  Event event = Event::item;
  // Of a "done" line: none without `items`; empty when `items` cannot be read whole, and then why.
  std::optional<std::vector<tessomar_project::model::ImportItem>> items;
  std::optional<tessomar_common::Error> unreadable;
};
// None when the line is not a JSON object whose `event` is one of those two words, or when it
// repeats a field.
std::optional<ImportLine> read_import_line(std::string_view line);

}  // namespace tessomar_desktop::library
