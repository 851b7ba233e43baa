#pragma once
// What the insert palette offers, without widgets: the file cards of the open project a query
// finds (by title, then by text, each in tree order, never the card being written), then the
// cards of other projects the search across projects found, one row per card.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/session/text_holders.h"
#include "project/cards.h"
#include "workspace/corpus_hit.h"

namespace tessomar_desktop::palette {

// One row of the insert palette: a card of the open project (its id) or a hit of the search across
// projects (its place among the hits the search installed).
struct InsertTarget {
  enum class Kind : std::uint8_t { local, corpus };
  Kind kind = Kind::local;
  std::string card_id;
  std::size_t hit = 0;
  bool operator==(const InsertTarget&) const = default;
};

// The open project's cards a query offers by title: for a blank query (after trimming) every file
// card but `editing`; otherwise the file cards but `editing` whose title holds the query ignoring
// case, in tree order.
std::vector<InsertTarget> title_targets(const std::vector<tessomar_project::model::Card>& cards,
                                        const std::optional<std::string>& editing, std::string_view query);

// Every row for `query`: `titled` (as `title_targets` answers it), then, unless the query is blank,
// `by_text` (the cards found by their text alone, as `text_matches` answers them: the costly part,
// worked out apart), then, for each card of another project among `hits`, its first hit (the
// search lists a card's best place first). A hit lies in the open project when its folder is one
// of `open_roots` (the folder as opened and with its links resolved; none when no project is
// open): the library records a project by its resolved folder.
std::vector<InsertTarget> insert_targets(std::vector<InsertTarget> titled, std::string_view query,
                                         const std::vector<std::string>& by_text,
                                         const std::vector<tessomar_workspace::corpus::CorpusHit>& hits,
                                         const std::vector<std::string>& open_roots);

// The query as the matching takes it: trimmed and lower-cased.
std::string matching_query(std::string_view query);

// The cards of `holders` (the file cards whose text holds `lowered`, a `matching_query`, in tree
// order) but `editing` whose title does not hold it: those found by their text alone. `card_of`
// finds a card of the open list by id (null for one no longer listed).
std::vector<std::string> text_matches(const data::TextHolders& holders,
                                      const std::function<const tessomar_project::model::Card*(const std::string&)>& card_of,
                                      const std::optional<std::string>& editing, std::string_view lowered);

}  // namespace tessomar_desktop::palette
