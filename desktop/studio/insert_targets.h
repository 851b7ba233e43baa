#pragma once
// What the insert palette offers, without widgets: the file cards of the open project a query
// finds (in tree order, never the card being written), then the hits of the search across projects
// that lie in another project.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/cards.h"
#include "workspace/corpus_hit.h"

namespace tessomar_desktop::studio {

// One row of the insert palette: a card of the open project (its id) or a hit of the search across
// projects (its place among the hits the search installed).
struct InsertTarget {
  enum class Kind : std::uint8_t { local, corpus };
  Kind kind = Kind::local;
  std::string card_id;
  std::size_t hit = 0;
  bool operator==(const InsertTarget&) const = default;
};

// A blank query (after trimming) offers every file card but `editing`, and no hit; otherwise the
// file cards whose title, failing that whose text, holds the query ignoring case, then the hits
// whose project is not the open one at `open_root` (empty when none is open).
std::vector<InsertTarget> insert_targets(const std::vector<tessomar_project::model::Card>& cards,
                                         const std::optional<std::string>& editing, std::string_view query,
                                         const std::vector<tessomar_workspace::corpus::CorpusHit>& hits,
                                         const std::string& open_root);

}  // namespace tessomar_desktop::studio
