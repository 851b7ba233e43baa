/*
 * Converts between JSON and the typed records of a corpus question, in both directions. The
 * readers nest: a result reads its hits, a hit its dims and leg ranks, and a reply its sources,
 * with the first error returned at once and the half-filled record dropped. The text variants
 * parse first and then use the same readers, so both entrances accept the same shapes. The writers
 * emit the forms that the hit and source readers take back, which means a change to a key or an
 * element order has to be made on both sides.
 */
#include "workspace/ask.h"

#include <nlohmann/json.hpp>

#include "common/word_table.h"
#include "common/wire_words.h"

namespace tessomar_workspace::ask {

namespace sj = tessomar_common::strict_json;
namespace wire = tessomar_common::wire;
using tessomar_common::Error;
using tessomar_common::Result;

namespace {

// The rows must stay in the order of the Leg enumerators, because leg_word uses the enum value as
// an index into this table. Reading searches by word and does not depend on the order.
constexpr std::pair<std::string_view, Leg> kLegs[] = {{"exact", Leg::exact},
                                                       {"lexical", Leg::lexical},
                                                       {"semantic", Leg::semantic},
                                                       {"tag", Leg::tag},
                                                       {"structure", Leg::structure}};
constexpr std::pair<std::string_view, IndexState> kStates[] = {
    {"none", IndexState::none}, {"partial", IndexState::partial}, {"ready", IndexState::ready}};

// A word of `table`: a string holding it, or an object whose only key is it with a null value.
template <class T, std::size_t N>
Result<T> read_word(const sj::Value& v, const std::pair<std::string_view, T> (&table)[N], std::string_view field) {
  // Both spellings end up in one string before the lookup, so "ready" and {"ready": null} give the
  // same IndexState. An object with two keys, or with a value other than null, is a wrong type and
  // not an unknown word.
  std::string word;
  if (v.kind == sj::Kind::string) {
    word = v.text;
  } else if (v.kind == sj::Kind::object && v.items.size() == 1 && v.items[0].kind == sj::Kind::null) {
    word = v.keys[0];
  } else {
    return sj::wrong_type(std::string(field), v, tessomar_common::Shape::word);
  }
  if (auto found = tessomar_common::value_of_word(table, word)) return *found;
  // The error carries the whole vocabulary of the table, so a word added there also appears among
  // the accepted ones reported here.
  std::vector<std::string> words;
  for (const auto& [w, value] : table) words.emplace_back(w);
  return sj::unknown_word(std::string(field), v, std::move(word), std::move(words));
}

// Reads a required key with the given reader. An absent key is reported by the record, while a
// failure inside the value is wrapped with the key, so that the error tells where it arose.
template <class T>
Result<T> field(const sj::Record& r, std::string_view key, Result<T> (*read)(const sj::Value&)) {
  const sj::Value* v = r.get(key);
  if (!v) return r.missing(key);
  Result<T> read_one = read(*v);
  if (!read_one) return tessomar_common::within(key, std::move(read_one).error());
  return read_one;
}

Result<LegRank> read_leg_rank(const sj::Value& value) {
  // The key order matters, since a record may also come as an array of its fields: ["exact", 3]
  // reads like {"leg": "exact", "rank": 3}. Inserting a key before others would shift the array
  // form.
  Result<sj::Record> r = sj::Record::read(value, "LegRank", {"leg", "rank"}, sj::Unknown::skip);
  if (!r) return std::move(r).error();
  const sj::Value* leg = r->get("leg");
  if (!leg) return r->missing("leg");
  Result<Leg> l = read_word(*leg, kLegs, "leg");
  if (!l) return std::move(l).error();
  Result<std::uint64_t> rank = r->required_u64("rank");
  if (!rank) return std::move(rank).error();
  return LegRank{*l, *rank};
}

// Builds the map entry by entry and fails on the first value that is not an array of strings. An
// empty object gives an empty map, but an absent key is an error.
Result<std::map<std::string, std::vector<std::string>>> read_dims(const sj::Record& r) {
  const sj::Value* v = r.get("dims");
  if (!v) return r.missing("dims");
  if (v->kind != sj::Kind::object) return r.type_error("dims", *v, tessomar_common::Shape::map);
  std::map<std::string, std::vector<std::string>> out;
  for (std::size_t i = 0; i < v->items.size(); ++i) {
    const sj::Value& list = v->items[i];
    // The path names the offending place: a number as the third text under "mood" is reported at
    // "dims.mood[2]".
    const std::string field = "dims." + v->keys[i];
    if (list.kind != sj::Kind::array) return sj::wrong_type(field, list, tessomar_common::Shape::texts);
    std::vector<std::string> texts;
    for (std::size_t j = 0; j < list.items.size(); ++j) {
      const sj::Value& t = list.items[j];
      if (t.kind != sj::Kind::string) return sj::wrong_type(field + "[" + std::to_string(j) + "]", t, tessomar_common::Shape::text);
      texts.push_back(t.text);
    }
    // keys and items are parallel lists, which can hold the same key twice. emplace refuses the
    // second one, and the repeat becomes an error instead of silently losing one of the two lists.
    if (!out.emplace(v->keys[i], std::move(texts)).second) return sj::duplicate(field, list);
  }
  return out;
}

Result<Source> read_source(const sj::Value& v) {
  // A source is a list of its number, its title and its words.
  if (v.kind != sj::Kind::array) return sj::wrong_type({}, v, tessomar_common::Shape::list);
  // The length is settled before any indexing, so the accesses to elements 0 to 2 below stay in
  // range. Extra elements are refused, unlike unknown keys in the records.
  if (v.items.size() != 3) return sj::wrong_length({}, v, 3);
  if (v.items[0].kind != sj::Kind::unsigned_integer) return sj::wrong_type("[0]", v.items[0], tessomar_common::Shape::count);
  for (int i : {1, 2}) {
    if (v.items[i].kind != sj::Kind::string)
      return sj::wrong_type("[" + std::to_string(i) + "]", v.items[i], tessomar_common::Shape::text);
  }
  // Element 1 becomes the project path and element 2 the card id, the same order write_sources
  // emits.
  return Source{v.items[0].unsigned_integer, v.items[1].text, v.items[2].text};
}

// A missing span is written as null, not left out, so the key stays present in every written hit.
nlohmann::ordered_json span_json(const std::optional<std::pair<std::uint64_t, std::uint64_t>>& span) {
  return span ? nlohmann::ordered_json::array({span->first, span->second}) : nlohmann::ordered_json(nullptr);
}

std::string dump(const nlohmann::ordered_json& j) {
  // An indent of -1 gives one compact line, and false leaves non-ASCII characters unescaped. With
  // the replace handler, invalid UTF-8 in a string becomes U+FFFD; the library's default handler
  // would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string_view leg_word(Leg leg) { return kLegs[static_cast<std::size_t>(leg)].first; }

Result<AskHit> read_hit(const sj::Value& value) {
  Result<sj::Record> r = sj::Record::read(value, "AskHit",
                                          {"project_id", "project_path", "project_name", "card_id", "title", "path",
                                           "chunk_seq", "snippet", "match_span", "dims", "matched_by"},
                                          sj::Unknown::skip);
  if (!r) return std::move(r).error();
  AskHit hit;
  // Each key is paired with the address of its member, so one loop body reads all five. The keys
  // are tried in this order and the first failure ends the read.
  for (auto [key, out] : {std::pair{"project_id", &hit.project_id}, {"project_name", &hit.project_name},
                          {"card_id", &hit.card_id}, {"title", &hit.title}, {"path", &hit.path}}) {
    Result<std::string> s = r->required_string(key);
    if (!s) return std::move(s).error();
    *out = std::move(*s);
  }
  // Unlike the other texts, this key may be absent, and the hit then holds an empty path.
  Result<std::string> project_path = r->string_or("project_path", "");
  if (!project_path) return std::move(project_path).error();
  hit.project_path = std::move(*project_path);
  Result<std::uint64_t> seq = r->required_u64("chunk_seq");
  if (!seq) return std::move(seq).error();
  hit.chunk_seq = *seq;
  Result<std::string> snippet = r->required_string("snippet");
  if (!snippet) return std::move(snippet).error();
  hit.snippet = std::move(*snippet);
  auto span = r->optional_u64_pair("match_span");
  if (!span) return std::move(span).error();
  hit.match_span = *span;
  auto dims = read_dims(*r);
  if (!dims) return std::move(dims).error();
  hit.dims = std::move(*dims);
  const sj::Value* matched = r->get("matched_by");
  if (!matched) return r->missing("matched_by");
  auto ranks = sj::read_list(*matched, read_leg_rank);
  // Adds the outer key to an error from inside the list, which otherwise would know only its place
  // within the list.
  if (!ranks) return tessomar_common::within("matched_by", std::move(ranks).error());
  hit.matched_by = std::move(*ranks);
  return hit;
}

Result<std::vector<Source>> read_sources(const sj::Value& value) { return sj::read_list(value, read_source); }

Result<Reply> read_reply(const sj::Value& value) {
  // These two keys are the UTF-8 bytes of the ones noted beside the members of Reply, text first
  // and sources second, which is also the order of the array form.
  Result<sj::Record> r = sj::Record::read(value, "\xe7\xad\x94\xe5\xa4\x8d", {"\xe8\xaf\x9d", "\xe5\x87\xba\xe5\xa4\x84"},
                                          sj::Unknown::skip);
  if (!r) return std::move(r).error();
  Result<std::string> text = r->required_string(wire::kText);
  if (!text) return std::move(text).error();
  Result<std::vector<Source>> sources = field(*r, wire::kSources, read_sources);
  if (!sources) return std::move(sources).error();
  return Reply{std::move(*text), std::move(*sources)};
}

Result<AskResult> read_result(const sj::Value& value) {
  Result<sj::Record> r = sj::Record::read(value, "AskResult",
                                          {"said", "index_state", "degraded", "elapsed_ms", "total", "has_more",
                                           "next_offset", "errors", "hits", "\xe7\xad\x94"},
                                          sj::Unknown::skip);
  if (!r) return std::move(r).error();
  AskResult out;
  Result<std::string> said = r->required_string("said");
  if (!said) return std::move(said).error();
  out.said = std::move(*said);
  const sj::Value* state = r->get("index_state");
  if (!state) return r->missing("index_state");
  Result<IndexState> s = read_word(*state, kStates, "index_state");
  if (!s) return std::move(s).error();
  out.index_state = *s;
  for (auto [key, flag] : {std::pair{"degraded", &out.degraded}, {"has_more", &out.has_more}}) {
    Result<bool> b = r->required_bool(key);
    if (!b) return std::move(b).error();
    *flag = *b;
  }
  for (auto [key, n] : {std::pair{"elapsed_ms", &out.elapsed_ms}, {"total", &out.total}}) {
    Result<std::uint64_t> u = r->required_u64(key);
    if (!u) return std::move(u).error();
    *n = *u;
  }
  auto next = r->optional_u64("next_offset");
  if (!next) return std::move(next).error();
  out.next_offset = *next;
  const sj::Value* errors = r->get("errors");
  // The presence check comes before strings_or_empty, so a result without this key fails instead
  // of passing for one without errors.
  if (!errors) return r->missing("errors");
  Result<std::vector<std::string>> texts = r->strings_or_empty("errors");
  if (!texts) return std::move(texts).error();
  out.errors = std::move(*texts);
  const sj::Value* hits = r->get("hits");
  if (!hits) return r->missing("hits");
  auto list = sj::read_list(*hits, read_hit);
  if (!list) return tessomar_common::within("hits", std::move(list).error());
  out.hits = std::move(*list);
  const sj::Value* reply = r->get("\xe7\xad\x94");  // 答
  // Absent and null both leave the reply unset. Any other value must be a complete reply, or the
  // whole result fails.
  if (reply && reply->kind != sj::Kind::null) {
    Result<Reply> rp = read_reply(*reply);
    if (!rp) return std::move(rp).error();
    out.reply = std::move(*rp);
  }
  return out;
}

Result<std::vector<AskHit>> read_hits_text(std::string_view json) {
  Result<sj::Value> v = sj::parse(json);
  if (!v) return std::move(v).error();
  return sj::read_list(*v, read_hit);
}

Result<std::vector<Source>> read_sources_text(std::string_view json) {
  Result<sj::Value> v = sj::parse(json);
  if (!v) return std::move(v).error();
  return read_sources(*v);
}

std::string write_hits(const std::vector<AskHit>& hits) {
  // Starting from an explicit array makes an empty list come out as [], where a default JSON value
  // would be written as null. The same holds for dims with {} and for matched below.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const AskHit& h : hits) {
    nlohmann::ordered_json dims = nlohmann::ordered_json::object();
    for (const auto& [key, texts] : h.dims) dims[key] = texts;
    nlohmann::ordered_json matched = nlohmann::ordered_json::array();
    // Pairs that each begin with a string make the library build an object here, not an array of
    // arrays. The leg goes out as its plain word, which read_word accepts.
    for (const LegRank& lr : h.matched_by) matched.push_back({{"leg", leg_word(lr.leg)}, {"rank", lr.rank}});
    list.push_back({{"project_id", h.project_id},
                    {"project_path", h.project_path},
                    {"project_name", h.project_name},
                    {"card_id", h.card_id},
                    {"title", h.title},
                    {"path", h.path},
                    {"chunk_seq", h.chunk_seq},
                    {"snippet", h.snippet},
                    {"match_span", span_json(h.match_span)},
                    {"dims", std::move(dims)},
                    {"matched_by", std::move(matched)}});
  }
  return dump(list);
}

std::string write_sources(const std::vector<Source>& sources) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // array() is spelled out so that each source is a positional list of three, the only shape
  // read_source takes.
  for (const Source& s : sources) list.push_back(nlohmann::ordered_json::array({s.number, s.project_path, s.card_id}));
  return dump(list);
}

std::optional<std::uint64_t> cited_as(const AskHit& hit, const std::vector<Source>& sources) {
  // Project path and card id must both match, since the id alone is not compared across projects.
  // The chunk plays no part: two hits from different chunks of one card get the same number. With
  // duplicate sources the earlier one wins.
  for (const Source& s : sources) {
    if (s.project_path == hit.project_path && s.card_id == hit.card_id) return s.number;
  }
  return std::nullopt;
}

}  // namespace tessomar_workspace::ask
