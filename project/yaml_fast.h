#pragma once
// Internal to the YAML reader: the fast path for tree.yaml text in exactly yaml_text's layout.

#include <optional>
#include <string_view>

#include "project/records.h"

namespace tessomar_project::format {

// The record when `text` is valid UTF-8 and exactly what yaml_text writes for it; none otherwise,
// in which case the general reader decides (including every error).
std::optional<TreeFile> parse_tree_yaml_canonical(std::string_view text);

// Whether yaml_text(tree) == text, without building the whole text at once.
bool yaml_text_equals(const TreeFile& tree, std::string_view text);

}  // namespace tessomar_project::format
