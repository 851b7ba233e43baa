#pragma once
// Unsigned 128-bit numbers, for the times in room files and trash entry names, which may not fit
// in 64 bits. The compiler's own type is an extension; it is named once, here.

#include <optional>
#include <string>
#include <string_view>

namespace tessomar_common {

__extension__ typedef unsigned __int128 U128;

// The value of a text of ASCII digits; none when it is empty, holds anything else, or does not fit.
std::optional<U128> parse_u128(std::string_view digits);
// The decimal text.
std::string u128_text(U128 v);

}  // namespace tessomar_common
