#include "companion/index_match.h"

#include "common/byte_search.h"
#include "common/utf8.h"

namespace tessomar_standin::lexical {

namespace utf8 = tessomar_common::utf8;

namespace {

// Context kept around a match: enough to recognise the place, short enough for one row.
constexpr std::size_t kCharsBefore = 20;
constexpr std::size_t kCharsAfter = 40;
constexpr std::string_view kCut = "…";

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t chars_in(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += continuation(c) ? 0 : 1;
  return n;
}

// Moves a byte position over `n` characters forward.
std::size_t forward(std::string_view text, std::size_t pos, std::size_t n) {
  while (n > 0 && pos < text.size()) {
    ++pos;
    while (pos < text.size() && continuation(text[pos])) ++pos;
    --n;
  }
  return pos;
}

// Whether the line holding the text before `pos` ends there: at the end of the text, a line feed, or
// a carriage return right before either.
bool line_ends_at(std::string_view body, std::size_t pos) {
  if (pos >= body.size() || body[pos] == '\n') return true;
  return body[pos] == '\r' && (pos + 1 == body.size() || body[pos + 1] == '\n');
}

}  // namespace

// Only the window around the match is looked at, never the rest of its line: a card of one long
// line holding many matches would otherwise cost (matches × line length).
Match snippet_at(std::string_view body, std::size_t from, std::size_t to) {
  std::size_t start = from;
  for (std::size_t n = 0; n < kCharsBefore && start > 0 && body[start - 1] != '\n'; ++n) {
    --start;
    while (start > 0 && continuation(body[start])) --start;
  }
  std::size_t end = to;
  for (std::size_t n = 0; n < kCharsAfter && !line_ends_at(body, end); ++n) end = forward(body, end, 1);

  Match m;
  const bool cut_front = start > 0 && body[start - 1] != '\n';
  if (cut_front) m.snippet = kCut;
  m.snippet.append(body.substr(start, end - start));
  if (!line_ends_at(body, end)) m.snippet.append(kCut);
  m.snippet_start = (cut_front ? 1 : 0) + chars_in(body.substr(start, from - start));
  m.snippet_end = m.snippet_start + chars_in(body.substr(from, to - from));
  return m;
}

std::string fold(std::string_view text) { return utf8::to_lower(text); }

void fold_into(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      out.push_back(lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + 32) : static_cast<char>(lead));
      ++at;
      continue;
    }
    utf8::append(out, utf8::to_lower(utf8::next(text, at)));
  }
}

bool meets_case(std::string_view folded_query) {
  for (std::size_t at = 0; at < folded_query.size();) {
    if (utf8::is_lower_of_another(utf8::next(folded_query, at))) return true;
  }
  return false;
}

std::vector<Match> find_in(std::string_view body, std::string_view folded, std::string_view folded_query,
                           std::size_t limit) {
  std::vector<Match> out;
  if (folded_query.empty()) return out;
  const std::size_t query_chars = chars_in(folded_query);
  // Walk both texts together: the folded position in characters, the body position in bytes.
  std::size_t folded_at = 0, chars_at = 0, body_at = 0;
  while (out.size() < limit) {
    std::size_t found = tessomar_common::find_bytes(folded, folded_query, folded_at);
    if (found == std::string_view::npos) break;
    std::size_t start = chars_at + chars_in(folded.substr(folded_at, found - folded_at));
    // Folding changed no byte of most texts; then positions carry over without a walk.
    const bool same = folded.data() == body.data();
    std::size_t from = same ? found : forward(body, body_at, start - chars_at);
    std::size_t to = same ? found + folded_query.size() : forward(body, from, query_chars);
    Match m = snippet_at(body, from, to);
    m.start = start;
    m.end = start + query_chars;
    out.push_back(std::move(m));
    folded_at = found + folded_query.size();
    chars_at = start + query_chars;
    body_at = to;
  }
  return out;
}

std::size_t count_in(std::string_view folded, std::string_view folded_query) {
  std::size_t n = 0;
  if (folded_query.empty()) return n;
  for (std::size_t at = tessomar_common::find_bytes(folded, folded_query, 0); at != std::string_view::npos;
       at = tessomar_common::find_bytes(folded, folded_query, at + folded_query.size()))
    ++n;
  return n;
}

}  // namespace tessomar_standin::lexical
