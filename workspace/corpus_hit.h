#pragma once
// One hit of a search across the projects of the library, as the companion reports it in JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_workspace::corpus {

// The fields after `project_path` mean what they mean in a project's own search hit.
struct CorpusHit {
  std::string project;       // the project's name
  std::string project_path;  // the project folder's path
  std::string card_id;
  std::string title;
  std::string snippet;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> match_span;
  std::vector<std::string> ancestors;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> body_span;
  bool operator==(const CorpusHit&) const = default;
};

// From an object (unknown keys skipped) or an array of the fields in declaration order. The five
// texts are required strings; a span is null or two non-negative integers; `ancestors` may be
// absent but not null.
tessomar_common::Result<CorpusHit> read_corpus_hit(const tessomar_common::strict_json::Value& value);
// A JSON array of hits; one bad hit fails the list.
tessomar_common::Result<std::vector<CorpusHit>> read_corpus_hits(std::string_view json);

}  // namespace tessomar_workspace::corpus
