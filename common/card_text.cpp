/*
 * Checks, counts, cuts and names card text held as UTF-8, walking it by character or by line. In
 * pieces_by, spans_by finds the byte ranges between separators, trimmed_span narrows each one, and
 * title_of names what is left. No state is kept between calls. The naming functions at the end
 * spell out how many cards were combined or append a mark to a card's name.
 */
#include "common/card_text.h"

#include <algorithm>

#include "common/typst_text.h"
#include "common/utf8.h"

namespace tessomar_common::card_text {

bool fits_a_card(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8::next(text, pos);
    if (utf8::is_control(c) && c != U'\t' && c != U'\n' && c != U'\f' && c != U'\r') return false;
  }
  return true;
}

bool lines_fit(std::string_view text) {
  for (std::size_t from = 0; from < text.size();) {
    // A last line without LF makes find give npos, which min turns into the end of the text; from
    // then becomes size + 1 and the loop ends.
    const std::size_t end = std::min(text.find('\n', from), text.size());
    if (end - from > kLineBytes) return false;
    from = end + 1;
  }
  return true;
}

std::string txt_hard_breaks(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return std::string(text);
  auto ls = utf8::lines(text);
  std::string out;
  out.reserve(text.size() + ls.size() * 2);
  for (std::size_t i = 0; i < ls.size(); ++i) {
    // Both neighbours of a break decide its form: "a\nb\n\nc" becomes "a  \nb\n\nc", so the breaks
    // around an empty line gain no spaces.
    if (i > 0) out += !utf8::is_blank(ls[i - 1]) && !utf8::is_blank(ls[i]) ? "  \n" : "\n";
    out += ls[i];
  }
  return out;
}

std::size_t written_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (!utf8::is_white_space(utf8::next(text, pos))) ++n;
  }
  return n;
}

std::size_t written_chars(std::string_view text, CardFormat format) {
  return format == CardFormat::typ ? written_chars(typst_text(text)) : written_chars(text);
}

namespace {

// The longest start of `text` as wide as `max_chars` Chinese characters: a letter, digit or sign
// of the scripts before U+1100 (Latin, Greek, Cyrillic) takes half the room of one, so an English
// title keeps about as many words as a Chinese one keeps characters.
std::string_view take_width(std::string_view text, std::size_t max_chars) {
  // Room is counted in half widths: max_chars 2 gives 4, so "ab中" (1 + 1 + 2) fits whole while
  // "abc中" stops after "abc". pos moves only past a whole character, so the cut never falls inside
  // a UTF-8 sequence.
  std::size_t room = 2 * max_chars;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::size_t width = utf8::next(text, next) < 0x1100 ? 1 : 2;
    if (width > room) break;
    room -= width;
    pos = next;
  }
  return text.substr(0, pos);
}

}  // namespace

std::string title_of(std::string_view text, std::size_t max_chars) {
  for (std::string_view line : utf8::lines(text)) {
    // The first line that is not blank settles the title: if it holds nothing but markers, the
    // result is "无题" and later lines are not tried.
    if (utf8::is_blank(line)) continue;
    std::string_view t = utf8::trim(line);
    std::size_t k = 0;
    while (k < t.size() && (t[k] == ' ' || t[k] == '#' || t[k] == '*' || t[k] == '-' || t[k] == '>')) ++k;
    const std::string_view whole = utf8::trim(t.substr(k));
    t = take_width(whole, max_chars);
    const auto word_char = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    // Steps back only when the cut falls between two ASCII letters or digits: "Hello world" with
    // max_chars 4 is cut to "Hello wo", then to "Hello". A single word longer than the room has no
    // space to go back to and stays cut.
    if (t.size() < whole.size() && !t.empty() && word_char(t.back()) && word_char(whole[t.size()])) {
      const std::size_t space = t.find_last_of(' ');
      if (space != std::string_view::npos && space > 0) t = t.substr(0, space);
    }
    t = utf8::trim_end(t);
    return t.empty() ? "无题" : std::string(t);
  }
  return "无题";
}

Span trimmed_span(std::string_view text, std::size_t begin, std::size_t end) {
  std::string_view piece = utf8::trim(text.substr(begin, end - begin));
  // The offset is a difference of pointers, so trim must return a view into the bytes of text, not
  // into a copy.
  auto at = static_cast<std::size_t>(piece.data() - text.data());
  return Span{at, at + piece.size()};
}

std::vector<Span> spans_by(std::string_view text, std::string_view separator) {
  std::vector<Span> out;
  std::size_t start = 0;
  for (;;) {
    // An empty separator would be found at start again and again without moving it, so it counts
    // as not found and the whole text is one piece.
    std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator, start);
    Span piece = trimmed_span(text, start, at == std::string_view::npos ? text.size() : at);
    if (piece.begin < piece.end) out.push_back(piece);
    if (at == std::string_view::npos) break;
    start = at + separator.size();
  }
  return out;
}

std::vector<TitledPiece> pieces_by(std::string_view text, std::string_view separator) {
  std::vector<TitledPiece> out;
  for (const Span& span : spans_by(text, separator)) {
    std::string_view piece = text.substr(span.begin, span.end - span.begin);
    out.push_back({title_of(piece, 16), std::string(piece)});
  }
  return out;
}

}  // namespace tessomar_common::card_text

namespace tessomar_common::card_naming {

namespace {
// Only the end of the name is compared, so a name that has gained a different mark since can take
// this one again.
std::string mark_once(std::string_view name, std::string_view mark) {
  if (name.ends_with(mark)) return std::string(name);
  return std::string(name) + std::string(mark);
}
}  // namespace

std::string combined_card_name(std::size_t count) {
  static const char* const numerals[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  std::string numeral = count <= 10 ? numerals[count] : std::to_string(count);
  return numeral + "卡组合";
}

std::string mark_restoring(std::string_view name) { return mark_once(name, "（还原中）"); }

std::string mark_changed_after_combine(std::string_view name) { return mark_once(name, "（组合后改过）"); }

}  // namespace tessomar_common::card_naming
