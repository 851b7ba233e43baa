#pragma once
// One search hit inside one project, as the companion reports it in JSON. Only the record and its
// reader live here; the search runs in the companion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_project::model {

struct Hit {
  std::string card_id;  // a node id of the project
  std::string title;
  std::string snippet;
  // (start, end) in characters of `snippet`.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> match_span;
  // Carried as the companion gives it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> body_span;
  // The names of the folders holding the card, in the companion's order.
  std::vector<std::string> ancestors;
  bool operator==(const Hit&) const = default;
};

// From an object (unknown keys skipped) or an array of 3 to 6 values in field order. `card_id`,
// `title` and `snippet` are required strings; a span is null or two non-negative integers;
// `ancestors` may be absent but not null. Errors are the strict reader's texts.
tessomar_common::Result<Hit> read_hit(const tessomar_common::strict_json::Value& value);
// A JSON array of hits; one bad hit fails the list.
tessomar_common::Result<std::vector<Hit>> read_hits(std::string_view json);

}  // namespace tessomar_project::model
