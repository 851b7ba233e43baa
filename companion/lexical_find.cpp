// Queries of the lexical index: the cards whose signature admits the query, each confirmed and cut
// into snippets in its own text.

#include <atomic>
#include <memory>

#include "common/fill.h"
#include "common/parallel.h"
#include "common/strict_json.h"
#include "common/utf8.h"
#include "companion/index_match.h"
#include "companion/lexical_files.h"
#include "companion/lexical_index.h"

namespace tessomar_standin::lexical {

using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_project::model::Hit;
namespace utf8 = tessomar_common::utf8;

namespace {

// Cards searched by one thread in one go: small enough to share the work evenly, and as many as
// one word of a row of grams.bin holds.
constexpr std::size_t kRunCards = 64;
constexpr std::size_t kUnfinished = SIZE_MAX;

// The character of a query of one character, which posts.bin answers exactly; none for any other.
std::optional<char32_t> single_char(std::string_view folded_query) {
  if (!utf8::is_valid(folded_query)) return std::nullopt;
  std::size_t at = 0;
  const char32_t c = utf8::next(folded_query, at);
  if (at != folded_query.size()) return std::nullopt;
  return c;
}

}  // namespace

const std::vector<std::string>& FolderTitles::of(std::string_view ancestors) {
  // The cards of one folder share the string, so its place in the index names the folder.
  auto [it, fresh] = read_.try_emplace(ancestors.data());
  if (!fresh) return it->second;
  namespace strict_json = tessomar_common::strict_json;
  Result<strict_json::Value> v = strict_json::parse(ancestors);
  if (!v || v->kind != strict_json::Kind::array) return it->second;
  for (const strict_json::Value& title : v->items) {
    if (title.is_string()) it->second.push_back(title.text);
  }
  return it->second;
}

std::size_t Index::runs() const { return (files_.count() + kRunCards - 1) / kRunCards; }

tessomar_common::Status Index::search(std::string_view query, const std::optional<std::string>& scope, std::size_t limit,
                                      Want want, const std::function<void(std::size_t run, Found& card)>& take,
                                      Fresh fresh) const {
  std::string scope_mark;
  if (scope) {
    scope_mark = "\x1f" + *scope + "\x1f";
    if (files_.text(files_.header().folders).find(scope_mark) == std::string_view::npos)
      return Error::msg(tessomar_common::fill("这个项目里没有文件夹「{}」。", *scope));
  }
  if (query.empty() || limit == 0) return {};
  const std::string folded_query = fold(query);
  const std::vector<std::uint64_t> grams = query_grams(folded_query);
  const bool query_has_case = meets_case(folded_query);
  const std::size_t count = files_.count();
  // A query of one character takes each built card's count from posts.bin; a card whose block has
  // no list of it, or read again by an update, is looked at as any query's card is.
  std::optional<std::vector<std::uint32_t>> posted;
  if (const std::optional<char32_t> c = single_char(folded_query)) posted = files_.posted(*c);
  // The places each finished run holds: a run is skipped once finished runs before it hold
  // `limit` places, since only the first `limit` in tree order are answered.
  std::unique_ptr<std::atomic<std::size_t>[]> held(new std::atomic<std::size_t>[runs()]);
  for (std::size_t r = 0; r < runs(); ++r) held[r].store(kUnfinished, std::memory_order_relaxed);
  tessomar_common::parallel_for(runs(), tessomar_common::usable_cores(), [&](std::size_t run) {
    std::size_t before = 0;
    for (std::size_t r = 0; r < run && before < limit; ++r) {
      const std::size_t n = held[r].load(std::memory_order_acquire);
      if (n != kUnfinished) before += n;
    }
    std::size_t places = 0;
    const std::size_t first = run * kRunCards, last = std::min(count, first + kRunCards);
    // The cards of a run mostly share one word of grams.bin's rows, unless updates moved them.
    std::size_t word = SIZE_MAX;
    std::uint64_t admitted = 0;
    std::string text, folded;
    // The cards of a run mostly share their folder: it stays open for their stamps.
    CardFolder folder;
    for (std::size_t i = first; i < last && before < limit && places < limit; ++i) {
      const StoredCard card = files_.card(i);
      std::optional<std::uint32_t> known;  // the card's count in posts.bin
      if (posted && card.at.column < posted->size() && (*posted)[card.at.column] != kNotPosted) {
        known = (*posted)[card.at.column];
        if (*known == 0) continue;
      } else if (card.at.column == kNoColumn) {
        if (!may_hold(files_.signature(card), grams)) continue;
      } else {
        if (card.at.column / 64 != word) {
          word = card.at.column / 64;
          admitted = files_.admitted(word, grams);
        }
        if (!(admitted >> (card.at.column % 64) & 1)) continue;
      }
      if (scope && files_.text(card.ancestor_ids).find(scope_mark) == std::string_view::npos) continue;
      Found found{files_.text(card.id), files_.text(card.title), files_.text(card.ancestors), {}, 0};
      // Only a text with case, against a query with case, is folded to be matched.
      auto matches_in = [&](std::string_view body, bool cased) -> std::size_t {
        std::string_view searched = body;
        if (cased && query_has_case) {
          fold_into(body, folded);
          searched = folded;
        }
        if (want == Want::counts) return count_in(searched, folded_query);
        found.matches = find_in(body, searched, folded_query, limit - places);
        return found.matches.size();
      };
      // Counts known need no text; places are cut from it.
      found.places = known && want == Want::counts ? *known : matches_in(files_.read_body(card, text), card.at.cased != 0);
      if (found.places == 0) continue;
      // The text was read when tree.yaml last changed: a file gone since is no hit, and one changed
      // since is searched as it is now.
      if (fresh == Fresh::stated) {
        const std::string rel(files_.text(card.rel));
        const std::optional<std::uint64_t> now = card_stamp(root_, rel, folder);
        if (!now) continue;
        if (*now != card.at.file_stamp) {
          const CardText read = read_card_text(rel, root_);
          found.places = matches_in(read.body, read.cased);
          if (found.places == 0) continue;
        }
      }
      places += want == Want::counts ? 1 : found.places;
      take(run, found);
    }
    held[run].store(places, std::memory_order_release);
  });
  return {};
}

std::optional<std::string> Index::text_of(std::string_view card_id) const {
  for (std::size_t i = 0; i < files_.count(); ++i) {
    const StoredCard card = files_.card(i);
    if (files_.text(card.id) != card_id) continue;
    const std::string rel(files_.text(card.rel));
    const std::optional<std::uint64_t> now = card_stamp(root_, rel);
    if (!now) return std::nullopt;
    if (*now != card.at.file_stamp) return read_card_text(rel, root_).body;
    std::string text;
    return std::string(files_.read_body(card, text));
  }
  return std::nullopt;
}

Result<std::vector<Hit>> Index::find(std::string_view query, const std::optional<std::string>& scope,
                                     std::size_t limit) const {
  std::vector<std::vector<Hit>> by_run(runs());
  std::vector<FolderTitles> folders(by_run.size());
  tessomar_common::Status searched = search(query, scope, limit, Want::places, [&](std::size_t run, Found& f) {
    const std::vector<std::string>& ancestors = folders[run].of(f.ancestors);
    for (Match& m : f.matches) {
      by_run[run].push_back(Hit{std::string(f.card_id), std::string(f.title), std::move(m.snippet),
                                std::pair<std::uint64_t, std::uint64_t>{m.snippet_start, m.snippet_end},
                                std::pair<std::uint64_t, std::uint64_t>{m.start, m.end}, ancestors});
    }
  });
  if (!searched) return std::move(searched).error();
  std::vector<Hit> hits;
  for (std::vector<Hit>& run : by_run) {
    for (Hit& h : run) {
      if (hits.size() == limit) return hits;
      hits.push_back(std::move(h));
    }
  }
  return hits;
}

}  // namespace tessomar_standin::lexical
