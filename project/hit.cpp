/*
 * Parses the companion's JSON text and passes the array's elements through read_hit, which settles
 * a record's shape before its fields and returns the first error it meets.
 */
#include "project/hit.h"

namespace tessomar_project::model {

namespace sj = tessomar_common::strict_json;
using tessomar_common::Result;

Result<Hit> read_hit(const sj::Value& value) {
  // The order of these names is also the layout of the array form: ["a", "b", "c"] fills card_id,
  // title and snippet, so reordering them would misread arrays.
  Result<sj::Record> r =
      sj::Record::read(value, "Hit", {"card_id", "title", "snippet", "match_span", "body_span", "ancestors"},
                       sj::Unknown::skip);
  if (!r) return std::move(r).error();
  Hit hit;
  for (auto [field, out] : {std::pair{"card_id", &hit.card_id}, {"title", &hit.title}, {"snippet", &hit.snippet}}) {
    Result<std::string> s = r->required_string(field);
    if (!s) return std::move(s).error();
    *out = std::move(*s);
  }
  auto match = r->optional_u64_pair("match_span");
  if (!match) return std::move(match).error();
  // This unwraps only the Result; a null span passed the check above and stays an empty optional.
  hit.match_span = *match;
  auto body = r->optional_u64_pair("body_span");
  if (!body) return std::move(body).error();
  hit.body_span = *body;
  Result<std::vector<std::string>> ancestors = r->strings_or_empty("ancestors");
  if (!ancestors) return std::move(ancestors).error();
  hit.ancestors = std::move(*ancestors);
  return hit;
}

Result<std::vector<Hit>> read_hits(std::string_view json) {
  Result<sj::Value> v = sj::parse(json);
  if (!v) return std::move(v).error();
  return sj::read_list(*v, read_hit);
}

}  // namespace tessomar_project::model
