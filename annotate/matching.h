#pragma once
// Finding the dictionary's metadiscourse markers in a text. The text is cut into words; a marker
// is found only where consecutive words spell one of its parts exactly, never inside a word. One
// pass from left to right picks the hits: at each free word, a two-part marker (head, some words,
// tail in the same sentence) before a plain one, the longest head or marker first, and no word
// serves two hits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "annotate/dictionary.h"
#include "segment/segmenter.h"

namespace tessomar_annotate::meta {

using Token = tessomar_segment::Token;

// Characters [start, end) from the beginning of the text.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

struct Hit {
  std::vector<Span> spans;  // one for a plain marker; head then tail for a two-part one
  std::uint32_t entry = 0;  // its number in the dictionary's entries
  bool operator==(const Hit&) const = default;
};

// Where the pieces of the dictionary fall on word boundaries in one text, and the sentence of
// every word.
struct Index {
  // Per token t: (piece, end) with tokens [t, end) spelling the piece, longest first.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> starts;
  // Per piece: (start, end) token ranges where it occurs, by start then end, ascending.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> occurrences;
  // Per token: its sentence, from 0. A token holding a sentence's end belongs to that sentence.
  std::vector<std::uint32_t> sentence_of;

  // `tokens` cover `text` from its start, in order, as the segmenter gives them.
  static Index build(std::string_view text, std::span<const Token> tokens, const Dict& dict);

  // The first occurrence of `piece` starting at token `from` or later (and before `limit`, when
  // given) that lies in `sentence` and has no used token; none once an occurrence lies in another
  // sentence.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> find_after(std::uint32_t piece, std::uint32_t from,
                                                                    std::uint32_t sentence,
                                                                    std::optional<std::uint32_t> limit,
                                                                    const std::vector<std::uint8_t>& used) const;
};

// Characters at most between a head and its tail (end of the head to start of the tail).
inline constexpr std::size_t kMaxGapChars = 98;

// The hits of the shared dictionary in `text`, cut by the shared segmenter, by the start of their
// first span. An empty text gives none without cutting.
std::vector<Hit> find(std::string_view text);

// The same over a given cutting of the text (`tokens` cover `text` in order) and dictionary.
std::vector<Hit> find_in(std::string_view text, std::span<const Token> tokens, const Dict& dict);

}  // namespace tessomar_annotate::meta
