/*
 * Finds markers in two steps: `Index::build` notes where dictionary pieces fall on token
 * boundaries and which sentence each token is in, then `find_in` walks the tokens once and picks
 * hits greedily. The `used` flags carry the choices forward: a token taken by a head, tail or
 * plain marker is closed to later hits, and nothing chosen is ever undone. Tokens count positions
 * in characters, while their texts are views into the UTF-8 bytes.
 */
#include "annotate/matching.h"

#include <algorithm>

#include "common/utf8.h"

namespace tessomar_annotate::meta {

namespace {

namespace utf8 = tessomar_common::utf8;

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Per character of the text: whether it ends a sentence. A full stop between two digits (3.5)
// does not; a line feed does only when it closes a blank line.
std::vector<bool> sentence_ends(std::string_view text) {
  // Decoded first so that an index here is a character position, the unit of `Token::start` and
  // `Token::end`.
  std::u32string chars = utf8::to_u32(text);
  std::vector<bool> ends(chars.size(), false);
  bool blank_since_line_feed = false;  // a line feed was met and only white space since
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    switch (c) {
      case U'!': case U';': case U'?':
      case U'！': case U'；': case U'？': case U'…': case U'。':
        ends[i] = true;
        break;
      case U'.':
        // A full stop at the very start or end of the text lacks a neighbour on one side and so
        // ends a sentence.
        ends[i] = !(i > 0 && i + 1 < chars.size() && is_ascii_digit(chars[i - 1]) && is_ascii_digit(chars[i + 1]));
        break;
      case U'\n':
        ends[i] = blank_since_line_feed;
        break;
      default:
        break;
    }
    // Updated after the switch has read the flag: in "\n \t\n" the first line feed ends nothing
    // and the second does.
    if (c == U'\n')
      blank_since_line_feed = true;
    else if (!utf8::is_white_space(c))
      blank_since_line_feed = false;
  }
  return ends;
}

std::size_t chars_of(const Token& token) { return token.end - token.start; }

// The text tokens [first, last) spell, as a view of the text.
std::string_view joined(std::span<const Token> tokens, std::size_t first, std::size_t last) {
  // Needs `first` < `last`, and token texts that lie one after another in the same buffer, because
  // the view runs from the first byte to the last.
  const char* begin = tokens[first].text.data();
  const char* end = tokens[last - 1].text.data() + tokens[last - 1].text.size();
  return {begin, static_cast<std::size_t>(end - begin)};
}

bool all_free(const std::vector<std::uint8_t>& used, std::uint32_t first, std::uint32_t last) {
  return std::none_of(used.begin() + first, used.begin() + last, [](std::uint8_t u) { return u != 0; });
}

void mark(std::vector<std::uint8_t>& used, std::uint32_t first, std::uint32_t last) {
  std::fill(used.begin() + first, used.begin() + last, std::uint8_t{1});
}

}  // namespace

Index Index::build(std::string_view text, std::span<const Token> tokens, const Dict& dict) {
  Index index;
  index.starts.resize(tokens.size());
  index.occurrences.resize(dict.pieces.size());
  index.sentence_of.resize(tokens.size());

  if (!dict.pieces.empty()) {
    for (std::uint32_t t = 0; t < tokens.size(); ++t) {
      std::size_t chars = chars_of(tokens[t]);
      // A token already longer than the longest piece cannot begin one.
      if (chars > dict.max_piece_chars) continue;
      auto& here = index.starts[t];
      // Grows the range one token at a time until it passes the longest piece. With 比如, 说 and a
      // limit of 3, it tries 比如 (2 characters), then 比如说 (3).
      for (std::uint32_t end = t + 1;; ++end) {
        if (auto piece = dict.piece_id(joined(tokens, t, end))) {
          here.emplace_back(*piece, end);
          // Filled with `t` and then `end` rising, which gives the order the binary search in
          // `find_after` relies on.
          index.occurrences[*piece].emplace_back(t, end);
        }
        if (end == tokens.size()) break;
        chars += chars_of(tokens[end]);
        if (chars > dict.max_piece_chars) break;
      }
      std::reverse(here.begin(), here.end());
    }
  }

  std::vector<bool> ends = sentence_ends(text);
  std::uint32_t sentence = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    // Numbered before looking for an end, so a closing mark stays in the sentence it closes. The
    // break lets a token with several marks advance the count only once.
    index.sentence_of[t] = sentence;
    for (std::size_t c = tokens[t].start; c < tokens[t].end && c < ends.size(); ++c)
      if (ends[c]) {
        ++sentence;
        break;
      }
  }
  return index;
}

// Sentence numbers never fall from token to token, so once an occurrence lies beyond `sentence`,
// no later one can lie in it. `from` should therefore not lie in an earlier sentence, or the
// search stops at once.
std::optional<std::pair<std::uint32_t, std::uint32_t>> Index::find_after(std::uint32_t piece, std::uint32_t from,
                                                                         std::uint32_t sentence,
                                                                         std::optional<std::uint32_t> limit,
                                                                         const std::vector<std::uint8_t>& used) const {
  const auto& list = occurrences[piece];
  auto at = std::lower_bound(list.begin(), list.end(), from,
                             [](const std::pair<std::uint32_t, std::uint32_t>& o, std::uint32_t f) { return o.first < f; });
  for (; at != list.end(); ++at) {
    auto [start, end] = *at;
    if (limit && start >= *limit) return std::nullopt;
    if (sentence_of[start] != sentence || sentence_of[end - 1] != sentence) return std::nullopt;
    if (all_free(used, start, end)) return *at;
  }
  return std::nullopt;
}

std::vector<Hit> find(std::string_view text) {
  const Dict& dict = Dict::shared();
  if (text.empty() || dict.entries.empty()) return {};
  std::vector<Token> tokens = tessomar_segment::segmenter().tokenize(text);
  return find_in(text, tokens, dict);
}

std::vector<Hit> find_in(std::string_view text, std::span<const Token> tokens, const Dict& dict) {
  std::vector<Hit> hits;
  if (tokens.empty() || dict.entries.empty()) return hits;
  Index index = Index::build(text, tokens, dict);
  std::vector<std::uint8_t> used(tokens.size(), 0);

  for (std::uint32_t t = 0; t < tokens.size(); ++t) {
    if (used[t]) continue;
    std::uint32_t sentence = index.sentence_of[t];
    bool taken = false;

    // Two-part markers first: the longest free head that finds a tail decides.
    for (auto [head, head_end] : index.starts[t]) {
      // The token at `t` is free, but a longer head may run into tokens an earlier tail has taken.
      if (dict.heads[head].empty() || !all_free(used, t, head_end)) continue;
      std::optional<std::pair<std::uint32_t, std::uint32_t>> best;
      std::uint32_t best_entry = 0;
      for (std::uint32_t entry : dict.heads[head]) {
        auto tail = dict.tail_id(entry);
        if (!tail) continue;
        std::optional<std::uint32_t> limit;
        // One past the best start, so a tail starting at the same token can still compete on
        // length: with the best at token 2, the limit is 3.
        if (best) limit = best->first + 1;
        auto found = index.find_after(*tail, head_end, sentence, limit, used);
        if (!found) continue;
        // The tail starts at `head_end` or later, so the subtraction does not wrap. A head ending
        // at 2 and a tail starting at 100 are 98 apart and pair; 101 is too far.
        if (tokens[found->first].start - tokens[head_end - 1].end > kMaxGapChars) continue;
        // The nearest tail wins, then the longer one; on a full tie the entry found first stays.
        if (!best || found->first < best->first || (found->first == best->first && found->second > best->second)) {
          best = found;
          best_entry = entry;
        }
      }
      if (!best) continue;
      hits.push_back({{{tokens[t].start, tokens[head_end - 1].end},
                       {tokens[best->first].start, tokens[best->second - 1].end}},
                      best_entry});
      mark(used, t, head_end);
      mark(used, best->first, best->second);
      taken = true;
      break;
    }
    if (taken) continue;

    for (auto [piece, end] : index.starts[t]) {
      // A piece that serves only as a head or tail has no plain marker here, so a shorter piece
      // gets its turn.
      if (!dict.whole[piece] || !all_free(used, t, end)) continue;
      hits.push_back({{{tokens[t].start, tokens[end - 1].end}}, *dict.whole[piece]});
      mark(used, t, end);
      break;
    }
  }
  return hits;
}

}  // namespace tessomar_annotate::meta
