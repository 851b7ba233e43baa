#pragma once
// Finding a run of bytes in a text fast, for the searches that scan many card texts per query.

#include <cstddef>
#include <string_view>

namespace tessomar_common {

// The first place of `needle` (not empty) in `text` at or after `from`, npos when there is none.
// Byte search is exact for UTF-8: a match of whole characters starts on a character boundary.
// With `either_case`, a lower-case ASCII letter of the needle also matches its capital; every
// other byte matches only itself.
std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from = 0,
                       bool either_case = false);

}  // namespace tessomar_common
