// Queries of the lexical index: the cards whose signature admits the query, each confirmed and cut
// into snippets in its own text.

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "companion/index_match.h"
#include "companion/lexical_files.h"
#include "companion/lexical_index.h"

namespace tessomar_standin::lexical {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_project::model::Hit;

namespace {

std::vector<std::string> ancestors_of(std::string_view json_text) {
  nlohmann::json v = nlohmann::json::parse(json_text, nullptr, false);
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& title : v) {
    if (title.is_string()) out.push_back(title.get<std::string>());
  }
  return out;
}

}  // namespace

Result<std::vector<Hit>> Index::find(std::string_view query, const std::optional<std::string>& scope,
                                     std::size_t limit) const {
  std::vector<Hit> hits;
  std::string scope_mark;
  if (scope) {
    scope_mark = "\x1f" + *scope + "\x1f";
    if (files_.text(files_.header().folders).find(scope_mark) == std::string_view::npos)
      return Error::msg(tessomar_common::fill("这个项目里没有文件夹「{}」。", *scope));
  }
  if (query.empty() || limit == 0) return hits;
  const std::string folded_query = fold(query);
  const std::vector<std::uint64_t> grams = query_grams(folded_query);
  // Each card's signature lies on a page of its own, so asking for a card's first probe some cards
  // ahead lets the memory fetches overlap instead of waiting one after another.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < std::min(kAhead, files_.count()); ++i) prefetch_probe(files_.signature(files_.card(i)), grams);
  for (std::size_t i = 0; i < files_.count() && hits.size() < limit; ++i) {
    if (i + kAhead < files_.count()) prefetch_probe(files_.signature(files_.card(i + kAhead)), grams);
    const StoredCard card = files_.card(i);
    if (!may_hold(files_.signature(card), grams)) continue;
    if (scope && files_.text(card.ancestor_ids).find(scope_mark) == std::string_view::npos) continue;
    std::vector<Match> matches = find_in(files_.body(card), files_.folded(card), folded_query, limit - hits.size());
    if (matches.empty()) continue;
    const std::string card_id(files_.text(card.id)), title(files_.text(card.title));
    const std::vector<std::string> ancestors = ancestors_of(files_.text(card.ancestors));
    for (Match& m : matches) {
      hits.push_back(Hit{card_id, title, std::move(m.snippet),
                         std::pair<std::uint64_t, std::uint64_t>{m.snippet_start, m.snippet_end},
                         std::pair<std::uint64_t, std::uint64_t>{m.start, m.end}, ancestors});
    }
  }
  return hits;
}

}  // namespace tessomar_standin::lexical
