/*
 * Turns a card's source into what a reader sees, with marks blanked rather than removed so that
 * character positions hold. shown_text picks the way: text that shown_as_written accepts or that
 * is not valid UTF-8 comes back as it is, Markdown goes through MarkdownReader and the rest
 * through typst_text. The reader splits the text into lines, finds the table rows, then walks the
 * lines once, carrying the state of an open code fence and blanking block marks before inline
 * marks. shown_words relies on equal lengths to compare source and result by index.
 */
#include "common/shown_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/typst_text.h"
#include "common/blanked_text.h"
#include "common/utf8.h"

namespace tessomar_common {

namespace {

bool space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r'; }
bool ascii_punct(char32_t c) { return c > 0x20 && c < 0x7f && !ascii_word_char(c); }

class MarkdownReader : BlankedText {
 public:
  explicit MarkdownReader(std::u32string text) : BlankedText(std::move(text)) {}

  std::string run() {
    // The bound includes t_.size(), so text ending in a newline gets a last empty line: `a\n`
    // gives {0, 1} and {2, 2}. The ends leave the newline out.
    for (std::size_t start = 0; start <= t_.size();) {
      std::size_t end = t_.find(U'\n', start);
      if (end == std::u32string::npos) end = t_.size();
      lines_.push_back({start, end});
      start = end + 1;
    }
    std::vector<bool> table(lines_.size(), false);
    for (std::size_t n = 0; n < lines_.size(); ++n) {
      // A delimiter row makes a table only with a text line right above it; that header and the
      // lines down to the next blank one are rows, whose pipes inline_marks may blank.
      if (!table_rule(n) || n == 0 || blank_line(n - 1)) continue;
      for (std::size_t k = n - 1; k < lines_.size() && !blank_line(k); ++k) table[k] = true;
    }
    bool fenced = false;
    char32_t fence = 0;
    std::size_t fence_len = 0;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
      auto [from, to] = lines_[n];
      std::size_t at = skip_spaces(from, to);
      if (fenced) {
        std::size_t run = 0;
        while (at + run < to && t_[at + run] == fence) ++run;
        // Only the same character, at least as many times and with nothing but spaces after it,
        // closes the block: three backticks do not end a block opened with four. An unclosed block
        // runs to the end of the text.
        if (run >= fence_len && skip_spaces(at + run, to) == to) {
          blank(from, to);
          fenced = false;
        }
        continue;  // code is shown as written
      }
      // Block marks go first, so that a fence, rule or link definition behind `> ` or `- ` is
      // still recognised.
      at = block_marks(at, to);
      if (const std::size_t run = run_of(at, to); run >= 3 && (t_[at] == U'`' || t_[at] == U'~')) {
        fenced = true;
        fence = t_[at];
        fence_len = run;
        blank(from, to);  // the fence and the language word after it
        continue;
      }
      if (rule_line(at, to) || table_rule(n) || reference_definition(at, to)) {
        blank(from, to);
        continue;
      }
      inline_marks(at, to, table[n]);
    }
    return utf8::from_u32(out_);
  }

 private:
  std::size_t skip_spaces(std::size_t i, std::size_t to) const {
    while (i < to && space(t_[i])) ++i;
    return i;
  }
  std::size_t run_of(std::size_t i, std::size_t to) const {
    std::size_t n = 0;
    while (i + n < to && t_[i + n] == t_[i]) ++n;
    return n;
  }
  bool blank_line(std::size_t n) const { return skip_spaces(lines_[n].first, lines_[n].second) == lines_[n].second; }

  // Quotation, list and task markers, nested in any order: `> - [ ] 1. text`.
  std::size_t block_marks(std::size_t i, std::size_t to) {
    for (;;) {
      // Each round peels one marker and starts over: `> - a` loses the `>`, then the `-`, and the
      // index of `a` is returned.
      i = skip_spaces(i, to);
      if (i >= to) return i;
      const char32_t c = t_[i];
      if (c == U'>') {
        blank(i, i + 1);
        ++i;
        continue;
      }
      // The space after the marker tells `* item` from `*word*`, and the rule_line test leaves `-
      // - -` whole for run to blank as a break.
      if ((c == U'-' || c == U'*' || c == U'+') && (i + 1 == to || space(t_[i + 1])) && !rule_line(i, to)) {
        blank(i, i + 1);
        ++i;
        if (const std::size_t box = skip_spaces(i, to);
            at(box) == U'[' && (at(box + 1) == U' ' || (at(box + 1) | 0x20) == U'x') && at(box + 2) == U']' &&
            box + 3 <= to && (box + 3 == to || space(at(box + 3)))) {
          blank(box, box + 3);
          i = box + 3;
        }
        continue;
      }
      std::size_t digits = 0;
      while (i + digits < to && digits < 10 && t_[i + digits] >= U'0' && t_[i + digits] <= U'9') ++digits;
      // At most nine digits make a list number. `12. x` loses three characters, while `3.14` stays
      // because no space follows the dot.
      if (digits > 0 && digits < 10 && (at(i + digits) == U'.' || at(i + digits) == U')') &&
          (i + digits + 1 == to || space(at(i + digits + 1)))) {
        blank(i, i + digits + 1);
        i += digits + 1;
        continue;
      }
      return i;
    }
  }

  // A thematic break (three or more of one of `-*_`, spaces between) or a setext underline of `=`.
  bool rule_line(std::size_t i, std::size_t to) const {
    i = skip_spaces(i, to);
    if (i >= to || (t_[i] != U'-' && t_[i] != U'*' && t_[i] != U'_' && t_[i] != U'=')) return false;
    const char32_t c = t_[i];
    std::size_t n = 0;
    for (; i < to; ++i) {
      if (t_[i] == c) {
        ++n;
      } else if (!space(t_[i])) {
        return false;
      }
    }
    return n >= (c == U'=' ? 2 : 3);
  }

  // A table's delimiter row: pipes, dashes, colons and spaces, with at least one pipe and one dash.
  bool table_rule(std::size_t n) const {
    bool pipe = false, dash = false;
    for (std::size_t i = lines_[n].first; i < lines_[n].second; ++i) {
      const char32_t c = t_[i];
      if (c == U'|') {
        pipe = true;
      } else if (c == U'-') {
        dash = true;
      } else if (c != U':' && !space(c)) {
        return false;
      }
    }
    return pipe && dash;
  }

  // `[label]: target` on a line of its own names a link's target: nothing of it is read.
  bool reference_definition(std::size_t i, std::size_t to) const {
    // `[^1]: note` is a footnote, whose text is still read, so it is refused here.
    if (at(i) != U'[' || at(i + 1) == U'^') return false;
    const std::size_t close = t_.find(U']', i);
    return close != std::u32string::npos && close + 1 < to && t_[close + 1] == U':';
  }

  // The closing bracket matching the opening one at `i` on the same line, or npos.
  std::size_t matching(std::size_t i, std::size_t to, char32_t open, char32_t close) const {
    int depth = 0;
    for (std::size_t k = i; k < to; ++k) {
      // An escaped bracket is stepped over and does not change the depth, so for `[a [b] \] c]`
      // the last bracket is returned.
      if (t_[k] == U'\\') {
        ++k;
      } else if (t_[k] == open) {
        ++depth;
      } else if (t_[k] == close && --depth == 0) {
        return k;
      }
    }
    return std::u32string::npos;
  }

  // Walks the line once from left to right. Each branch moves i past what it has dealt with, so
  // code and math, jumped over whole, keep the marks within them.
  void inline_marks(std::size_t i, std::size_t to, bool table_row) {
    while (i < to) {
      const char32_t c = t_[i];
      if (c == U'\\' && ascii_punct(at(i + 1)) && i + 1 < to) {
        blank(i, i + 1);
        i += 2;
      } else if (c == U'`') {
        const std::size_t ticks = run_of(i, to);
        // The span ends at a run of exactly as many backticks as opened it; longer or shorter runs
        // inside are jumped whole. With no such run the opening backticks stay and the text after
        // them is read for marks.
        std::size_t end = i + ticks;
        while (end < to && !(t_[end] == U'`' && run_of(end, to) == ticks)) end += t_[end] == U'`' ? run_of(end, to) : 1;
        if (end >= to) {
          i += ticks;
          continue;
        }
        blank(i, i + ticks);
        blank(end, end + ticks);
        i = end + ticks;  // code is shown as written
      } else if (c == U'$') {
        std::size_t end = i + 1;
        while (end < to && t_[end] != U'$') end += t_[end] == U'\\' ? 2 : 1;
        i = end < to ? end + 1 : i + 1;  // math is shown as written
      } else if (c == U'*' || c == U'_' || (c == U'~' && at(i + 1) == U'~')) {
        const std::size_t n = run_of(i, to);
        const char32_t before = i > lines_start(i) ? t_[i - 1] : U' ';
        const char32_t after = i + n < to ? t_[i + n] : U' ';
        // With spaces on both sides, as in `2 * 3`, the run is plain text and stays; a line's edge
        // counts as a space.
        const bool opens = !space(after), closes = !space(before);
        // `snake_case` is one word; between Chinese characters `_` is the author's emphasis.
        const bool inside_word = c == U'_' && ascii_word_char(before) && ascii_word_char(after);
        if ((opens || closes) && !inside_word) blank(i, i + n);
        i += n;
      } else if (c == U'!' && at(i + 1) == U'[') {
        if (link(i + 1, to)) blank(i, i + 1);
        ++i;
      } else if (c == U'[') {
        if (at(i + 1) == U'^') {
          const std::size_t close = matching(i, to, U'[', U']');
          if (close != std::u32string::npos) {
            // A footnote's mark, or the label opening its definition.
            const std::size_t end = at(close + 1) == U':' ? close + 2 : close + 1;
            blank(i, end);
            i = end;
            continue;
          }
        }
        // The result does not matter here: the text in the brackets is read for marks either way.
        link(i, to);
        ++i;
      } else if (c == U'<') {
        i = angle(i, to);
      } else if (c == U'|' && table_row) {
        blank(i, i + 1);
        ++i;
      } else {
        ++i;
      }
    }
  }

  std::size_t lines_start(std::size_t i) const {
    const std::size_t nl = i == 0 ? std::u32string::npos : t_.rfind(U'\n', i - 1);
    return nl == std::u32string::npos ? 0 : nl + 1;
  }

  // `[text](target)` or `[text][label]`: the brackets and what follows the text go, the text stays
  // to be read on. Whether `[` opened one.
  bool link(std::size_t i, std::size_t to) {
    const std::size_t close = matching(i, to, U'[', U']');
    if (close == std::u32string::npos) return false;
    // Nothing is blanked until both pairs are complete, so `[note]` on its own keeps its brackets.
    std::size_t end = std::u32string::npos;
    if (at(close + 1) == U'(') {
      end = matching(close + 1, to, U'(', U')');
    } else if (at(close + 1) == U'[') {
      end = matching(close + 1, to, U'[', U']');
    }
    if (end == std::u32string::npos) return false;
    blank(i, i + 1);
    blank(close, end + 1);
    return true;
  }

  // An autolink `<https://…>` keeps its address; an HTML tag or comment goes whole.
  std::size_t angle(std::size_t i, std::size_t to) {
    if (t_.compare(i, 4, U"<!--") == 0) {
      const std::size_t end = t_.find(U"-->", i + 4);
      if (end == std::u32string::npos || end + 3 > to) return i + 1;
      blank(i, end + 3);
      return end + 3;
    }
    const std::size_t end = t_.find(U'>', i);
    if (end == std::u32string::npos || end >= to) return i + 1;
    const std::u32string_view inside(t_.data() + i + 1, end - i - 1);
    if (inside.empty() || inside.find_first_of(U" \t<") != std::u32string_view::npos) {
      // `<a href=…>` holds a space yet goes as a tag, while `a < b > c` stays.
      const bool tag = ascii_letter(at(i + 1)) || (at(i + 1) == U'/' && ascii_letter(at(i + 2)));
      if (!tag) return i + 1;
      blank(i, end + 1);
      return end + 1;
    }
    if (inside.find(U':') != std::u32string_view::npos || inside.find(U'@') != std::u32string_view::npos) {
      blank(i, i + 1);
      blank(end, end + 1);
      // Going on after the address keeps its underscores from being read as emphasis.
      return end + 1;
    }
    if (ascii_letter(inside.front()) || (inside.front() == U'/' && inside.size() > 1 && ascii_letter(inside[1]))) {
      blank(i, end + 1);
      return end + 1;
    }
    return i + 1;
  }

  std::vector<std::pair<std::size_t, std::size_t>> lines_;
};

}  // namespace

std::string markdown_text(std::string_view source) { return MarkdownReader(utf8::to_u32(source)).run(); }

bool shown_as_written(std::string_view source, CardFormat format) {
  if (format == CardFormat::txt) return true;
  if (format != CardFormat::md) return false;
  // Every mark Markdown has begins at an ASCII punctuation character, and Chinese prose, whose
  // punctuation is full-width, often holds none: such a text is worth this one look.
  // Sixteen bytes at a time, looked at once every 256: these texts run to megabytes.
  using Bytes = unsigned char __attribute__((vector_size(16)));
  // Unsigned bytes wrap on subtraction, so one comparison tests a whole range: b - 0x21 < 15 holds
  // for 0x21 to 0x2F, while 0x20 becomes 0xFF and fails. Bytes of 0x80 and above, which make up
  // the non-ASCII characters of UTF-8, lie in none of the four ranges.
  const auto marks_in = [](Bytes b) {
    return (b - 0x21 < 15) | (b - 0x3A < 7) | (b - 0x5B < 6) | (b - 0x7B < 4);
  };
  const std::size_t whole = source.size() / 16 * 16;
  for (std::size_t from = 0; from < whole;) {
    decltype(marks_in(Bytes{})) seen{};
    for (const std::size_t to = std::min(whole, from + 256); from < to; from += 16) {
      Bytes b;
      std::memcpy(&b, source.data() + from, sizeof b);
      seen |= marks_in(b);
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &seen, sizeof halves);
    if ((halves[0] | halves[1]) != 0) return false;
  }
  // Reads the bytes left over that fill no vector: of 40 bytes, 32 go above and 8 here.
  for (std::size_t i = whole; i < source.size(); ++i) {
    if (ascii_punct(static_cast<unsigned char>(source[i]))) return false;
  }
  return true;
}

std::string shown_text(std::string_view source, CardFormat format) {
  if (shown_as_written(source, format) || !utf8::is_valid(source)) return std::string(source);
  return format == CardFormat::md ? markdown_text(source) : typst_text(source);
}

std::string shown_words(std::string_view source, CardFormat format) {
  const std::string shown = shown_text(source, format);
  if (!utf8::is_valid(source)) return shown;
  const std::u32string written = utf8::to_u32(source);
  const std::u32string read = utf8::to_u32(shown);
  // The loop reads both texts by one index, so with unequal lengths the spaces are left in.
  if (written.size() != read.size()) return shown;
  std::u32string out;
  out.reserve(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    // A space where the source has another character stands for a mark. `[a](b c)` gives `a` and
    // one space, since the space in the target was a written one.
    if (read[i] == U' ' && written[i] != U' ') continue;
    out += read[i];
  }
  return utf8::from_u32(out);
}

}  // namespace tessomar_common
