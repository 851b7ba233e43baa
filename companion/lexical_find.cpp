// Queries of the lexical index: candidate cards from the trigram shards (or every card for a query
// too short for trigrams), each confirmed and cut into snippets in its own text.

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/utf8.h"
#include "companion/index_match.h"
#include "companion/lexical_files.h"
#include "companion/lexical_index.h"

namespace tessomar_standin::lexical {

namespace sql = tessomar_workspace::sql;
namespace utf8 = tessomar_common::utf8;
using tessomar_common::Error;
using tessomar_common::Result;
using tessomar_common::Status;
using tessomar_project::model::Hit;

namespace {

// Candidates only need to include every true match, so a long query asks for a sample of its
// trigrams; the confirmation in the text does the rest.
constexpr std::size_t kMostTrigrams = 32;

// The FTS5 query asking for rows holding every (distinct, at most kMostTrigrams) trigram of the
// query, each quoted as one string.
std::string trigram_query(std::string_view folded_query) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < folded_query.size();) {
    starts.push_back(at);
    utf8::next(folded_query, at);
  }
  starts.push_back(folded_query.size());
  std::set<std::string_view> seen;
  std::string out;
  for (std::size_t i = 0; i + 3 < starts.size() && seen.size() < kMostTrigrams; ++i) {
    std::string_view gram = folded_query.substr(starts[i], starts[i + 3] - starts[i]);
    if (!seen.insert(gram).second) continue;
    if (!out.empty()) out += " AND ";
    out += '"';
    for (char c : gram) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> ancestors_of(std::string_view json_text) {
  nlohmann::json v = nlohmann::json::parse(json_text, nullptr, false);
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const auto& title : v) {
    if (title.is_string()) out.push_back(title.get<std::string>());
  }
  return out;
}

// The rows of (seq, row) pairs, by seq.
std::vector<std::int64_t> rows_in_tree_order(std::vector<std::pair<std::int64_t, std::int64_t>>& found) {
  std::sort(found.begin(), found.end());
  std::vector<std::int64_t> out;
  out.reserve(found.size());
  for (const auto& [seq, row] : found) out.push_back(row);
  return out;
}

}  // namespace

Result<std::vector<std::int64_t>> Index::candidates(std::string_view folded_query) {
  const std::string match = trigram_query(folded_query);
  std::vector<std::pair<std::int64_t, std::int64_t>> found;  // (seq, row)
  for (int k = 0; k < shards_; ++k) {
    const std::string query = "SELECT rowid FROM " + shard_name(k) + ".grams WHERE grams MATCH ?1";
    Result<sql::Stmt> st = db_.prepare(query.c_str());
    if (!st) return std::move(st).error();
    st->bind(1, match);
    std::vector<std::int64_t> rows;
    for (;;) {
      Result<bool> row = st->step();
      if (!row) return std::move(row).error();
      if (!*row) break;
      rows.push_back(st->column_int(0));
    }
    for (std::int64_t row : rows) {
      Result<sql::Stmt> seq = db_.prepare("SELECT seq FROM cards WHERE row=?1");
      if (!seq) return std::move(seq).error();
      seq->bind(1, row);
      Result<bool> got = seq->step();
      if (!got) return std::move(got).error();
      if (*got) found.emplace_back(seq->column_int(0), row);
    }
  }
  return rows_in_tree_order(found);
}

Result<std::vector<std::int64_t>> Index::scan(std::string_view folded_query, const std::string& scope_mark) {
  // In the table's own order, which reads each page once; tree order is restored after.
  Result<sql::Stmt> st = db_.prepare("SELECT row, seq, ancestor_ids, coalesce(folded, body) FROM cards");
  if (!st) return std::move(st).error();
  std::vector<std::pair<std::int64_t, std::int64_t>> found;  // (seq, row)
  for (;;) {
    Result<bool> more = st->step();
    if (!more) return std::move(more).error();
    if (!*more) break;
    if (!scope_mark.empty() && st->column_view(2).find(scope_mark) == std::string_view::npos) continue;
    if (find_bytes(st->column_view(3), folded_query) != std::string_view::npos)
      found.emplace_back(st->column_int(1), st->column_int(0));
  }
  return rows_in_tree_order(found);
}

Result<std::vector<Hit>> Index::find(std::string_view query, const std::optional<std::string>& scope,
                                     std::size_t limit) {
  // One read transaction for the whole query: otherwise every statement takes and drops the locks
  // of the cards file and of every shard, and looks for a journal of each.
  Result<sql::Tx> reading = sql::Tx::begin(db_, false);
  if (!reading) return std::move(reading).error();
  // Texts are read in place from mapped pages rather than copied out page by page.
  (void)db_.exec("PRAGMA mmap_size=1073741824");
  std::vector<Hit> hits;
  std::string scope_mark;
  if (scope) {
    Result<sql::Stmt> st = db_.prepare("SELECT 1 FROM folders WHERE id=?1");
    if (!st) return std::move(st).error();
    st->bind(1, *scope);
    Result<bool> known = st->step();
    if (!known) return std::move(known).error();
    if (!*known) return Error::msg(tessomar_common::fill("这个项目里没有文件夹「{}」。", *scope));
    scope_mark = "\x1f" + *scope + "\x1f";
  }
  if (query.empty() || limit == 0) return hits;
  const std::string folded_query = fold(query);

  // Adds the places in one card, unless it lies outside the scope.
  auto add = [&](std::int64_t row) -> Status {
    Result<sql::Stmt> st =
        db_.prepare("SELECT card_id, title, ancestors, ancestor_ids, body, folded FROM cards WHERE row=?1");
    if (!st) return std::move(st).error();
    st->bind(1, row);
    Result<bool> found = st->step();
    if (!found) return std::move(found).error();
    if (!*found || (scope && st->column_view(3).find(scope_mark) == std::string_view::npos)) return {};
    std::string_view body = st->column_view(4);
    std::string_view folded = st->column_is_null(5) ? body : st->column_view(5);
    std::vector<Match> matches = find_in(body, folded, folded_query, limit - hits.size());
    if (matches.empty()) return {};
    const std::string card_id = st->column_text(0), title = st->column_text(1);
    const std::vector<std::string> ancestors = ancestors_of(st->column_view(2));
    for (Match& m : matches) {
      hits.push_back(Hit{card_id, title, std::move(m.snippet),
                         std::pair<std::uint64_t, std::uint64_t>{m.snippet_start, m.snippet_end},
                         std::pair<std::uint64_t, std::uint64_t>{m.start, m.end}, ancestors});
    }
    return {};
  };

  if (utf8::count_chars(folded_query) >= 3) {
    Result<std::vector<std::int64_t>> rows = candidates(folded_query);
    if (!rows) return std::move(rows).error();
    for (std::int64_t row : *rows) {
      if (hits.size() >= limit) break;
      if (Status s = add(row); !s) return std::move(s).error();
    }
    return hits;
  }
  Result<std::vector<std::int64_t>> rows = scan(folded_query, scope_mark);
  if (!rows) return std::move(rows).error();
  for (std::int64_t row : *rows) {
    if (hits.size() >= limit) break;
    if (Status s = add(row); !s) return std::move(s).error();
  }
  return hits;
}

}  // namespace tessomar_standin::lexical
