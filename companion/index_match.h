#pragma once
// Where a query occurs in one card's text, and the snippet shown for each place. Matching ignores
// case: query and text are compared in their simple lower-case forms (common/utf8.h), which map
// every character to exactly one character, so positions in the folded text are positions in the
// text itself. Occurrences are found left to right and do not overlap.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_standin::lexical {

struct Match {
  std::size_t start = 0;  // in characters of the card's text
  std::size_t end = 0;
  std::string snippet;  // the line around the match, verbatim, with "…" where it was cut
  std::size_t snippet_start = 0;  // the match in characters of the snippet
  std::size_t snippet_end = 0;
};

// The folded form that matching compares.
std::string fold(std::string_view text);
// fold() of valid UTF-8 into `out`, whose room is kept for the next card.
void fold_into(std::string_view text, std::string& out);
// Whether a folded query can match a text somewhere its folded form differs from it: only when the
// query holds a character that another one lower-cases to. A query without one is found at the
// same places in a text as in its folded form, so the text need not be folded for it.
bool meets_case(std::string_view folded_query);

// The snippet of the match at bytes [from, to) of `body`: its line around it, cut to a window of a
// few characters on each side.
Match snippet_at(std::string_view body, std::size_t from, std::size_t to);

// At most `limit` places of `folded_query` (already folded, not empty) in the text `body` whose
// folded form is `folded`.
std::vector<Match> find_in(std::string_view body, std::string_view folded, std::string_view folded_query,
                           std::size_t limit);
// How many places find_in would find in `folded`, without their snippets.
std::size_t count_in(std::string_view folded, std::string_view folded_query);

}  // namespace tessomar_standin::lexical
