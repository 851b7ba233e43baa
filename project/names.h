#pragma once
// Names the project library puts on disk. Card and folder titles become file and folder names, so
// every wanted name first loses the characters other systems reject, is cut to a byte budget by
// whole characters, avoids the device names Windows reserves, and gets a "-n" suffix when a
// sibling already has it. Pure functions over UTF-8 text; none of them fails except the title
// length check.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_project {

namespace format {

// The text without white space and "." at both ends.
std::string trim_edges(std::string_view text);
// A safe name of at most `budget` UTF-8 bytes, never empty ("未命名" when nothing usable is left).
std::string sanitize_within(std::string_view wanted, std::size_t budget);
// sanitize_within, with "-2", "-3", ... appended (the name cut further to keep the budget) until
// the result equals none of `taken` (exact byte comparison).
std::string unique_slug(std::string_view wanted, const std::vector<std::string>& taken, std::size_t budget);

}  // namespace format

// sanitize_within with a budget of 200 bytes.
std::string safe_file_name(std::string_view wanted);

// The extension of the path's last "/"-segment as written on disk; empty for a folder, a name
// without extension, and an extension that is not valid UTF-8.
std::string raw_ext(std::string_view rel, bool is_folder);
// A node's card format: its extension lower-cased; none for a folder or a name without extension.
std::optional<std::string> node_format(std::string_view rel, bool is_folder);

namespace model {

// Whether a file of this name is a card: extension md, txt or typ in any letter case, but not the
// folder body file "_.md".
bool is_card_file(std::string_view name);
// The name without its card extension; other names unchanged.
std::string strip_card_ext(std::string_view name);

}  // namespace model

// File stem for exporting part of a work: "<whole>-<part>", at most 40 characters.
std::string partial_export_name(std::string_view whole_title, std::string_view part_title);
// Fails when the title has more than 40 characters.
tessomar_common::Status validate_project_title(std::string_view title);

}  // namespace tessomar_project
