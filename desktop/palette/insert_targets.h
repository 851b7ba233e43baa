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

// The insert palette's rows, kept compact: the open project's cards as places in the card list the
// rows were worked out for (those found by title, then those found by their text alone), then the
// hits of other projects by their place among the hits. A row's target is made only when it is
// shown or chosen, so a query every card matches in a large book copies no id.
class InsertRows {
 public:
  InsertRows() = default;
  InsertRows(const std::vector<tessomar_project::model::Card>* list, std::vector<std::uint32_t> cards,
             std::vector<std::size_t> hits)
      : list_(list), cards_(std::move(cards)), hits_(std::move(hits)) {}
  std::size_t size() const { return cards_.size() + hits_.size(); }
  bool empty() const { return size() == 0; }
  // Row `row`, which is below `size()`.
  InsertTarget operator[](std::size_t row) const;
  // The row of `target`, if any.
  std::optional<std::size_t> row_of(const InsertTarget& target) const;

 private:
  const std::vector<tessomar_project::model::Card>* list_ = nullptr;
  std::vector<std::uint32_t> cards_;
  std::vector<std::size_t> hits_;
};

// The open project's cards a query offers by title, as places in `cards`: for a blank query (after
// trimming) every file card but `editing`; otherwise the file cards but `editing` whose title holds
// the query ignoring case, in tree order.
std::vector<std::uint32_t> title_targets(const std::vector<tessomar_project::model::Card>& cards,
                                         const std::optional<std::string>& editing, std::string_view query);

// Every row for `query` over `cards`: `titled` (as `title_targets` answers it), then, unless the
// query is blank, `by_text` (the cards found by their text alone, as `text_matches` answers them:
// the costly part, worked out apart), then, for each card of another project among `hits`, its first
// hit (the search lists a card's best place first). A hit lies in the open project when its folder
// is one of `open_roots` (the folder as opened and with its links resolved; none when no project is
// open): the library records a project by its resolved folder.
InsertRows insert_targets(const std::vector<tessomar_project::model::Card>& cards, std::vector<std::uint32_t> titled,
                          std::string_view query, const std::vector<std::uint32_t>& by_text,
                          const std::vector<tessomar_workspace::corpus::CorpusHit>& hits,
                          const std::vector<std::string>& open_roots);

// The query as the matching takes it: trimmed and lower-cased.
std::string matching_query(std::string_view query);

// The cards of `holders` (the file cards whose text holds `lowered`, a `matching_query`, in tree
// order) but `editing` whose title does not hold it, as places in `cards`, the open list: those
// found by their text alone, the first `most` of them. `card_of` finds a card of `cards` by id (null
// for one no longer listed), for holders found in a list since changed. `titled`, when given, is
// what `title_targets` answers for the same list, card and query.
std::vector<std::uint32_t> text_matches(const data::TextHolders& holders, const std::vector<tessomar_project::model::Card>& cards,
                                        const std::function<const tessomar_project::model::Card*(const std::string&)>& card_of,
                                        const std::optional<std::string>& editing, std::string_view lowered,
                                        const std::vector<std::uint32_t>* titled = nullptr, std::size_t most = SIZE_MAX);

}  // namespace tessomar_desktop::palette
