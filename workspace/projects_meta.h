#pragma once
// The projects of the library as the companion lists them (`--json projects ls`): one ProjectMeta
// per project with its size figures. Only the records and their readers live here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tessomar_workspace::projects {

// The size figures of one project, in the order the project library computes them.
struct ProjectStats {
  std::uint64_t chars = 0;       // sum of the recorded character counts of the cards
  std::uint64_t cards = 0;       // card files
  std::uint64_t folders = 0;
  std::uint64_t uncounted = 0;   // cards without a recorded count
  std::uint64_t unreadable = 0;  // cards recorded as unreadable
  bool operator==(const ProjectStats&) const = default;
};

struct ProjectMeta {
  std::string root;  // the project folder's path
  std::string title;
  ProjectStats stats;
  std::optional<std::string> author;
  std::string default_card_format;             // as the companion writes it; not checked here
  std::optional<std::uint64_t> updated_at_ms;  // milliseconds since the Unix epoch
  // Set when the project folder is there but its own record (`project.yaml`) cannot be read: why,
  // in the project library's words. Such a project is listed under its folder's name, with no
  // figures, so that it does not vanish from the library.
  std::optional<std::string> unreadable;
  bool operator==(const ProjectMeta&) const = default;
};

// From an object (unknown keys skipped) or an array of the fields in declaration order.
// `chars`, `cards` and `folders` are required, the other two figures default to 0; every figure is
// a non-negative integer, never null.
tessomar_common::Result<ProjectStats> read_project_stats(const tessomar_common::strict_json::Value& value);
// `root`, `title` and `stats` are required; `author`, `updated_at_ms` and `unreadable` may be
// absent or null; `default_card_format` may be absent (empty) but not null.
tessomar_common::Result<ProjectMeta> read_project_meta(const tessomar_common::strict_json::Value& value);
// The companion's answer: a JSON array of ProjectMeta; one bad element, or any other JSON value,
// fails the whole list.
tessomar_common::Result<std::vector<ProjectMeta>> read_project_list(std::string_view json);

}  // namespace tessomar_workspace::projects
