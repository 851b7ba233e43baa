#pragma once
// Cleaners for showing user text inside interface labels and messages.

#include <string>
#include <string_view>

namespace tessomar_common {

// Every control character becomes "␣"; the character count is unchanged.
std::string 标签净化(std::string_view text);
// Control and invisible formatting characters become "·"; ZWNJ and ZWJ stay (emoji sequences).
std::string 能显示的(std::string_view text);
// 标签净化, then “” become ‘’ and 「」 become 『』, so the text can sit inside the program's own
// quotation marks without closing them.
std::string 嵌进引号里(std::string_view text);

}  // namespace tessomar_common
