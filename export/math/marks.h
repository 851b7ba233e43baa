#pragma once
// The marks the LaTeX-to-Typst conversion leaves in its working text, and the argument form of
// the text that goes into a Typst call. A mark is a character of the private-use area, which the
// conversion takes out of the author's formula first, so no mark is ever the author's.

#include <string>
#include <string_view>

namespace exporter::math {

// The first and last character the marks use; the author's characters of this range become
// U+FFFD before the conversion starts.
inline constexpr char32_t kFirstMark = 0xE000;
inline constexpr char32_t kLastMark = 0xE00F;

// A string literal held out of the working text: open mark, its number, close mark.
inline constexpr std::string_view kLiteralOpen = "\uE000";
inline constexpr std::string_view kLiteralClose = "\uE001";
// A comma or semicolon of the author's inside an argument, written "\," and "\;" at the end,
// once the LaTeX spacing commands of the same spelling are gone.
inline constexpr std::string_view kComma = "\uE002";
inline constexpr std::string_view kSemicolon = "\uE003";
// An environment already rewritten, held out of the body of the one around it.
inline constexpr std::string_view kEnvironmentOpen = "\uE004";
inline constexpr std::string_view kEnvironmentClose = "\uE005";
// Opens a call a rewrite wrote for a command ("frac(1, 2)" for \frac12), so that a later rewrite
// takes the call as one argument, as LaTeX takes the command (\sqrt\frac12 is a root of the
// fraction). Dropped once no rewrite takes arguments any more.
inline constexpr std::string_view kCall = "\uE006";
// Where a numbered row of an alignment shows the document's next equation number; written as
// Typst code once no rewrite reads the text any more.
inline constexpr std::string_view kEquationNumber = "\uE007";
// Typst code the conversion writes (a space of a given length), held out of the working text as
// open mark, its number, close mark, and written back once no rewrite reads the text any more.
inline constexpr std::string_view kCodeOpen = "\uE008";
inline constexpr std::string_view kCodeClose = "\uE009";
// A frame around what stands between the two marks (\boxed, \fbox); written as a box holding
// that formula once no rewrite reads the text any more.
inline constexpr std::string_view kFrameOpen = "\uE00A";
inline constexpr std::string_view kFrameClose = "\uE00B";
// What a phantom holds: it takes its room and shows nothing.
inline constexpr std::string_view kHiddenOpen = "\uE00C";
inline constexpr std::string_view kHiddenClose = "\uE00D";
// Where the formula's own number (\tag) was written, so that a formula of several rows shows it
// at the end of that row; gone once the number is written.
inline constexpr std::string_view kTagRow = "\uE00E";
// The code the frames and phantoms become: a call holding the formula between its dollar signs.
// The conversion writes a dollar sign only where such a call opens, after "(" or ", ", and closes.
inline constexpr std::string_view kFrameCall = "#box(stroke: 0.5pt, inset: (x: 0.25em, y: 0.3em), $";
inline constexpr std::string_view kHiddenCall = "#hide($";
// The space after it ends the code, which "(", "[" or "." after it would otherwise go on.
inline constexpr std::string_view kWrappedEnd = "$) ";

// Whether the byte at `at` follows an odd run of backslashes.
bool escaped(std::string_view text, std::size_t at);

// `text` as one argument of a Typst call: a comma or semicolon outside every bracket pair would
// end the argument or start a row, and a bracket without its partner would swallow the call's
// closing parenthesis, so those are marked or escaped. Typst pairs any of "([{" with any of
// ")]}"; an escaped character ("\{", "\,") is no bracket and no separator. An empty text is the
// empty string, and a script opening the text gets it for its base.
std::string as_argument(std::string_view text);

// The commas and semicolons marked by `as_argument` written as Typst escapes.
std::string with_separators_escaped(std::string_view text);

// Whether `left` written straight before `right` would read as one thing: two runs of letters or
// digits as one word (or a LaTeX command word and a letter as a longer command), a letter and a
// dot as a symbol's modifier, two of Typst's shorthand characters as another shorthand ("<" and
// "<=" as "<<=").
bool would_merge(std::string_view left, std::string_view right);

// `piece` appended to `out` as a token of its own: a space goes before it where it would merge
// with the end of `out`, and after it where it would merge with `next`, the text that follows it.
// With an empty piece, what stood between `out` and `next` is gone and they must not merge.
void append_apart(std::string& out, std::string_view piece, std::string_view next = {});

// `text` with every two characters outside string literals that Typst's math would read together
// as one of its shorthands ("<-" an arrow, "!=" the unequal sign, "||" a double bar, "[|" a
// bracket, "..." an ellipsis) kept apart, so that each prints as the character it is: by a space,
// which changes nothing in Typst's spacing between single symbols, or, before a bar, by escaping
// the bar, as a space between two bars' groups is a gap.
std::string shorthands_apart(std::string_view text);

}  // namespace exporter::math
