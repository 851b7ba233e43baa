#pragma once
// What a dry run of adopting a folder as a project found there, as the companion reports it. Only
// the record and its reader live here; the dry run itself is the companion's.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_project::model {

struct Precheck {
  std::uint64_t files = 0;    // files that would become cards
  std::uint64_t bytes = 0;    // their total size
  std::uint64_t folders = 0;  // folders that would enter the tree
  std::map<std::string, std::uint64_t> formats;  // card files per card format ("md", "txt", "typ")
  std::uint64_t cloud_placeholders = 0;          // of those files, how many are not downloaded
  bool already_project = false;
  bool over_limit = false;  // much larger than a typical work
  bool operator==(const Precheck&) const = default;
};

// From one JSON object: all seven members required, other members skipped, a repeated member or a
// repeated format refused, every count a non-negative integer.
tessomar_common::Result<Precheck> read_precheck(const tessomar_common::strict_json::Value& value);
tessomar_common::Result<Precheck> read_precheck_text(std::string_view json);

}  // namespace tessomar_project::model
