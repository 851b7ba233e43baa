#pragma once
// Internal to the YAML reader: the fast path for tree.yaml text in exactly yaml_text's layout.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "project/records.h"

namespace tessomar_project::format {

// The record when `text` is valid UTF-8 and exactly what yaml_text writes for it; none otherwise,
// in which case the general reader decides (including every error).
// Large texts are read in parts on the pool.
std::optional<TreeFile> parse_tree_yaml_canonical(std::string_view text);

// The same for a text the caller drops after, whichever way it goes: a text of at least
// kReleaseBytes has the pages of each part handed back as soon as that part is read (they read as
// zeros after), so that the text and the record it becomes are not held whole at once. A text
// that large is unusable after a refusal too.
std::optional<TreeFile> parse_tree_yaml_canonical_releasing(std::string& text);
inline constexpr std::size_t kReleaseBytes = 4 * 1024 * 1024;
// The same for a text mapped from a file that is unmapped after, whichever way it goes: a text of
// at least kReleaseBytes has the pages of each part handed back as it is read (they are read from
// the file again when touched).
std::optional<TreeFile> parse_tree_yaml_canonical_mapped(std::string_view text);
// The same, the text cut into about `pieces` parts, its pages handed back whatever its size.
std::optional<TreeFile> parse_tree_yaml_canonical_releasing(std::string& text, std::size_t pieces);

// The general reader alone, for a text the fast path did not take.
tessomar_common::Result<TreeFile> parse_tree_yaml_general(std::string_view text);

// The same, the text cut into about `pieces` parts read at once.
std::optional<TreeFile> parse_tree_yaml_canonical(std::string_view text, std::size_t pieces);

// YAML readers refuse an implicit key longer than this many characters ("mapping values are not
// allowed"); a node id or order key can be longer, and is then written in the explicit form.
inline constexpr std::size_t kImplicitKeyChars = 1024;

// The writer's choices the fast reader holds a text to (project/yaml_write.cpp): whether a string
// is written plain, and its double-quoted form.
bool can_be_plain(std::string_view s);
void append_quoted(std::string& out, std::string_view s);

}  // namespace tessomar_project::format
