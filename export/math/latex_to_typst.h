#pragma once
// The LaTeX source of one formula turned into Typst math text, or refused with a short Chinese
// sentence. A fixed pipeline of text rewrites over one string: no syntax tree, no state between
// calls beyond the shared tables and three compiled patterns. Pure; any thread, several at once.

#include <string>
#include <string_view>

#include "common/result.h"

namespace exporter::math {

// The formula's text between its delimiters (no dollar signs). The error's message is the refusal.
tessomar_common::Result<std::string> latex_to_typst_math(std::string_view tex);

// The steps, reachable for tests.
// `command` followed by two arguments (braced groups or single tokens) becomes name(first, second),
// inside style(…) when a style is given.
std::string convert_two_arg_cmd(std::string_view text, std::string_view command, std::string_view name,
                                std::string_view style = {});
// The command word and its argument (a braced group or one token) become name(argument), inside
// upright(…) when `upright`; without an argument the command stays as written, to be refused.
std::string convert_one_arg_cmd(std::string_view text, std::string_view command, std::string_view name,
                                bool upright = false);
// ^{…} and _{…} written with parentheses, groups inside groups too.
std::string convert_sub_sup_groups(std::string_view text);
// 2.5e-3 becomes 2.5 times 10^(-3), outside string literals.
std::string convert_scientific_notation(std::string_view text);
// White space before ^ or _ (and after it, then) removed, outside string literals.
std::string normalize_subsup_spacing(std::string_view text);

}  // namespace exporter::math
