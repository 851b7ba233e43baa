#include "companion/passage.h"

#include <string>

#include "common/utf8.h"

namespace tessomar_standin::lexical {

namespace utf8 = tessomar_common::utf8;

namespace {

constexpr char32_t kCutMark = U'…';

bool ends_sentence(char32_t c) {
  switch (c) {
    case U'。': case U'！': case U'？': case U'；': case U'!': case U'?': case U';': case U'…': case U'.':
      return true;
    default:
      return false;
  }
}

// Closing marks that belong to the sentence they follow: 他说：“走吧。” ends after the ”.
bool closes(char32_t c) {
  switch (c) {
    case U'”': case U'’': case U'」': case U'』': case U'）': case U')': case U'》': case U'"': case U'\'':
      return true;
    default:
      return false;
  }
}

// Chinese, Japanese and Korean characters and their full-width punctuation.
bool wide(char32_t c) {
  return (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool blank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\u3000'; }

// Marks set tight against the word before them (a comma, a full stop, a closing bracket) or after
// them (an opening bracket or quotation mark): a space beside one is the room an emphasis or link
// mark left ("**Marco**，" read as "Marco ，"), never one a reader sees.
bool tight_after_word(char32_t c) {
  switch (c) {
    case U'，': case U'。': case U'、': case U'；': case U'：': case U'！': case U'？': case U'）': case U'」':
    case U'』': case U'》': case U'”': case U'’': case U'…': case U',': case U'.': case U';': case U':': case U'!':
    case U'?': case U')': case U']':
      return true;
    default:
      return false;
  }
}
bool tight_before_word(char32_t c) {
  switch (c) {
    case U'（': case U'「': case U'『': case U'《': case U'“': case U'‘': case U'(': case U'[':
      return true;
    default:
      return false;
  }
}

// A Markdown heading (up to three spaces, one to six `#`, then a space or the line's end) or a
// Typst one (one to six `=`, then a space).
bool heading_line(std::u32string_view line) {
  std::size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == U' ') ++at;
  if (at == line.size() || (line[at] != U'#' && line[at] != U'=')) return false;
  const char32_t mark = line[at];
  std::size_t n = 0;
  while (at < line.size() && line[at] == mark) ++at, ++n;
  if (n > 6) return false;
  if (at == line.size()) return mark == U'#';
  return line[at] == U' ' || line[at] == U'\t';
}

struct Sentence {
  std::size_t start = 0, end = 0;  // in characters of the body
  std::size_t block = 0;           // the run of text between two headings it belongs to
};

// The sentences of the text outside heading lines: each ends after its closing marks, or at its
// line's end. An English full stop ends a sentence only before white space, not inside 3.14.
std::vector<Sentence> sentences_of(std::u32string_view b) {
  std::vector<Sentence> out;
  std::size_t block = 0;
  for (std::size_t line = 0; line <= b.size();) {
    std::size_t stop = b.find(U'\n', line);
    if (stop == std::u32string_view::npos) stop = b.size();
    if (heading_line(b.substr(line, stop - line))) {
      ++block;
    } else {
      std::size_t at = line;
      while (at < stop) {
        while (at < stop && blank(b[at])) ++at;
        if (at == stop) break;
        const std::size_t start = at;
        while (at < stop) {
          const char32_t c = b[at++];
          if (!ends_sentence(c)) continue;
          if (c == U'.' && at < stop && !blank(b[at]) && !ends_sentence(b[at]) && !closes(b[at])) continue;
          while (at < stop && (ends_sentence(b[at]) || closes(b[at]))) ++at;
          break;
        }
        std::size_t end = at;
        while (end > start && blank(b[end - 1])) --end;
        out.push_back(Sentence{start, end, block});
      }
    }
    line = stop + 1;
  }
  return out;
}

}  // namespace

Passage passage_of(std::string_view body, const std::vector<CharSpan>& places, std::size_t bound) {
  const std::u32string b = utf8::to_u32(body);
  const std::vector<Sentence> all = sentences_of(b);
  if (all.empty() || bound == 0) return {};

  // The sentence of the first place outside the headings; a place between two sentences goes
  // with the one after it.
  std::size_t target = 0;
  std::optional<CharSpan> place;
  for (const CharSpan& p : places) {
    if (p.first >= p.second || p.second > b.size()) continue;
    std::size_t s = 0;
    while (s < all.size() && all[s].end <= p.first) ++s;
    if (s == all.size() || all[s].start > p.first || p.second > all[s].end) {
      // On a heading line, or across two sentences: only the latter is text.
      if (s < all.size() && all[s].start <= p.first) {
        target = s;
        place = p;
        break;
      }
      continue;
    }
    target = s;
    place = p;
    break;
  }

  std::size_t from = all[target].start, to = all[target].end;
  bool cut_front = false, cut_back = false;
  if (to - from > bound) {
    // One sentence longer than the window: the part around the place.
    if (place) from = std::max(from, place->first > bound / 4 ? place->first - bound / 4 : 0);
    const std::size_t limit = std::min(to, from + bound);
    cut_front = from > all[target].start;
    cut_back = limit < to;
    to = limit;
  } else {
    // Whole sentences on both sides, the one after first, while they fit in the window and stay
    // below the same heading.
    for (std::size_t lo = target, hi = target;;) {
      bool grew = false;
      if (hi + 1 < all.size() && all[hi + 1].block == all[target].block && all[hi + 1].end - from <= bound) {
        to = all[++hi].end;
        grew = true;
      }
      if (lo > 0 && all[lo - 1].block == all[target].block && to - all[lo - 1].start <= bound) {
        from = all[--lo].start;
        grew = true;
      }
      if (!grew) break;
    }
  }

  // The window's text, each run of white space that holds a line break kept as one line break and
  // any other as one space. Between two Chinese characters a run is the room marks left (Chinese
  // sets no spaces between words), so it goes, as it does beside a mark set tight to its word.
  std::u32string text;
  if (cut_front) text.push_back(kCutMark);
  std::optional<std::size_t> span_start, span_end;
  for (std::size_t i = from; i < to;) {
    if (place && i == place->first) span_start = text.size();
    if (place && i == place->second) span_end = text.size();
    if (b[i] != U'\n' && !blank(b[i])) {
      text.push_back(b[i++]);
      continue;
    }
    std::size_t j = i;
    bool line_break = false;
    while (j < to && (b[j] == U'\n' || blank(b[j]))) line_break |= b[j++] == U'\n';
    if (line_break) {
      text.push_back(U'\n');
    } else if (j < to && !text.empty() && text.back() != U'\n' && !(wide(text.back()) && wide(b[j])) &&
               !tight_after_word(b[j]) && !tight_before_word(text.back())) {
      text.push_back(U' ');
    }
    if (place && place->first > i && place->first < j) span_start = text.size();
    if (place && place->second > i && place->second < j) span_end = text.size();
    i = j;
  }
  if (place && to == place->second) span_end = text.size();
  if (cut_back) text.push_back(kCutMark);
  Passage out{utf8::from_u32(text), std::nullopt};
  if (span_start && span_end && *span_start < *span_end) out.span = CharSpan{*span_start, *span_end};
  return out;
}

}  // namespace tessomar_standin::lexical
