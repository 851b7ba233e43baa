#pragma once
// Cleaners for showing user text inside interface labels and messages.

#include <string>
#include <string_view>

namespace tessomar_common {

// Every control character becomes "␣"; the character count is unchanged.
std::string clean_label(std::string_view text);
// Control and invisible formatting characters become "·"; ZWNJ and ZWJ stay (emoji sequences).
std::string displayable(std::string_view text);
// clean_label, then “” become ‘’ and 「」 become 『』, so the text can sit inside the program's own
// quotation marks without closing them.
std::string in_quotes(std::string_view text);

}  // namespace tessomar_common
