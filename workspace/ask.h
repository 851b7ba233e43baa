#pragma once
// The records of a question about the author's own writing: the corpus search's result, its hits
// (which the application also writes back to the companion and reads again from the chat history),
// and an answer with its numbered sources. Read by the strict rules of common/strict_json.h: keys
// compared exactly, unknown keys skipped, one bad field fails the record and everything holding it;
// a record may also be an array of its fields in declared order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_workspace::ask {

// The retrieval legs, in their order.
enum class Leg : std::uint8_t { exact, lexical, semantic, tag, structure };
// The state of the search index when a search ran.
enum class IndexState : std::uint8_t { none, partial, ready };

std::string_view leg_word(Leg leg);

struct LegRank {
  Leg leg = Leg::exact;
  std::uint64_t rank = 0;
  bool operator==(const LegRank&) const = default;
};

struct AskHit {
  std::string project_id;
  std::string project_path;  // empty when the companion gave none
  std::string project_name;
  std::string card_id;
  std::string title;
  std::string path;  // the card's path within its project
  std::uint64_t chunk_seq = 0;
  std::string snippet;
  // (start, end) in characters of `snippet`; marks something only when start < end <= its length.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> match_span;
  std::map<std::string, std::vector<std::string>> dims;  // byte order of keys
  std::vector<LegRank> matched_by;
  bool operator==(const AskHit&) const = default;
};

// One source of an answer: the number the answer's text cites it by, and the hit it is.
struct Source {
  std::uint64_t number = 0;
  std::string project_path;
  std::string card_id;
  bool operator==(const Source&) const = default;
};

// An answer text with its sources.
struct Reply {
  std::string text;  // key `话`
  std::vector<Source> sources;  // key `出处`
  bool operator==(const Reply&) const = default;
};

struct AskResult {
  std::string said;
  IndexState index_state = IndexState::none;
  bool degraded = false;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t total = 0;
  bool has_more = false;
  std::optional<std::uint64_t> next_offset;
  std::vector<std::string> errors;
  std::vector<AskHit> hits;
  std::optional<Reply> reply;  // key `答`
};

tessomar_common::Result<AskHit> read_hit(const tessomar_common::strict_json::Value& value);
tessomar_common::Result<AskResult> read_result(const tessomar_common::strict_json::Value& value);
tessomar_common::Result<Reply> read_reply(const tessomar_common::strict_json::Value& value);
// A list of source entries, each an array of exactly [number, project path, card id].
tessomar_common::Result<std::vector<Source>> read_sources(const tessomar_common::strict_json::Value& value);
tessomar_common::Result<std::vector<Source>> read_sources_text(std::string_view json);
// A JSON text holding an array of hits; one bad hit fails the list.
tessomar_common::Result<std::vector<AskHit>> read_hits_text(std::string_view json);

// Compact JSON of the hits, every key present in declared order; reading it back gives equal hits.
std::string write_hits(const std::vector<AskHit>& hits);
// Compact JSON of the sources: `[[n,"path","id"],…]`, `[]` for none.
std::string write_sources(const std::vector<Source>& sources);

// Whether `hit` is the hit some source cites, and the number of the first source that does.
std::optional<std::uint64_t> cited_as(const AskHit& hit, const std::vector<Source>& sources);

}  // namespace tessomar_workspace::ask
