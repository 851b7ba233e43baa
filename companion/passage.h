#pragma once
// The passage of a card that the chat shows for a hit and hands to the engine: a bounded window of
// the card's own text around the place found, cut on sentence ends where it can. Heading lines
// (Markdown `#`, Typst `=`) are labels, not text: the hit's title already names the card, so a
// window never holds one, and a place found only in a heading gives the text that follows it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessomar_standin::lexical {

// Enough for a few sentences around the place, few enough that twenty passages make one request.
inline constexpr std::size_t kPassageChars = 320;

// A range [start, end) counted in characters (Unicode scalar values).
using CharSpan = std::pair<std::size_t, std::size_t>;

struct Passage {
  std::string text;
  std::optional<CharSpan> span;  // the place in `text`; none when the passage does not hold it
  bool operator==(const Passage&) const = default;
};

// The passage of `body` around the first of `places` (in characters of `body`) that is not on a
// heading line; with none such, the start of the text after the headings, holding no place. At most
// `bound` characters, plus a "…" at each end cut inside a sentence.
Passage passage_of(std::string_view body, const std::vector<CharSpan>& places, std::size_t bound = kPassageChars);

}  // namespace tessomar_standin::lexical
