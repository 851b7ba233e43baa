#pragma once
// Word lists and tag rules of the statistics.

#include <string_view>

namespace tessomar_stats::pos {

// One of the 19 negation words (不, 没, 没有, 无时无刻, …), compared as whole words.
bool is_negation(std::string_view word);
// One of the 14 adversative connectives (然, 却, 但是, 不过, …), compared as whole words.
bool is_adversative(std::string_view word);

}  // namespace tessomar_stats::pos
