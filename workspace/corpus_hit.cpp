/*
 * Reads the hits of a corpus search from JSON text, parsing first and then converting element by
 * element. The first bad field fails its hit and with it the whole list, so callers never get a
 * partial one.
 */
#include "workspace/corpus_hit.h"

namespace tessomar_workspace::corpus {

namespace sj = tessomar_common::strict_json;
using tessomar_common::Result;

Result<CorpusHit> read_corpus_hit(const sj::Value& value) {
  // Keep this key order, because a hit may also come as an array of its fields in that order.
  Result<sj::Record> r = sj::Record::read(value, "CorpusHit",
                                          {"project", "project_path", "card_id", "title", "snippet", "match_span",
                                           "ancestors", "body_span"},
                                          sj::Unknown::skip);
  if (!r) return std::move(r).error();
  CorpusHit hit;
  for (auto [field, out] : {std::pair{"project", &hit.project}, {"project_path", &hit.project_path},
                            {"card_id", &hit.card_id}, {"title", &hit.title}, {"snippet", &hit.snippet}}) {
    Result<std::string> s = r->required_string(field);
    if (!s) return std::move(s).error();
    *out = std::move(*s);
  }
  // Either span may be unset, but a malformed one is an error and not treated as absent.
  auto match = r->optional_u64_pair("match_span");
  if (!match) return std::move(match).error();
  hit.match_span = *match;
  // Ancestors have no presence check here, unlike the five texts above.
  Result<std::vector<std::string>> ancestors = r->strings_or_empty("ancestors");
  if (!ancestors) return std::move(ancestors).error();
  hit.ancestors = std::move(*ancestors);
  auto body = r->optional_u64_pair("body_span");
  if (!body) return std::move(body).error();
  hit.body_span = *body;
  return hit;
}

Result<std::vector<CorpusHit>> read_corpus_hits(std::string_view json) {
  Result<sj::Value> v = sj::parse(json);
  if (!v) return std::move(v).error();
  return sj::read_list(*v, read_corpus_hit);
}

}  // namespace tessomar_workspace::corpus
