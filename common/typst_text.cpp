#include "common/typst_text.h"

#include <array>

#include "common/blanked_text.h"
#include "common/utf8.h"

namespace tessomar_common {

namespace {

// Rules whose whole line is code: nothing of them is shown where they stand.
constexpr std::array<std::u32string_view, 10> kStatements = {
    U"set", U"show", U"let", U"import", U"include", U"if", U"for", U"while", U"context", U"return"};

bool ident_start(char32_t c) { return c == U'_' || (c < 0x80 ? (c | 0x20) >= U'a' && (c | 0x20) <= U'z' : utf8::is_alphabetic(c)); }
bool ident_char(char32_t c) { return ident_start(c) || (c >= U'0' && c <= U'9') || c == U'-'; }

class Reader : BlankedText {
 public:
  explicit Reader(std::u32string text) : BlankedText(std::move(text)) {}

  std::string run() {
    markup(0, false);
    return utf8::from_u32(out_);
  }

 private:

  // Markup from `i` to the end, or to the `]` closing a content block (`in_block`); the position of
  // that `]` (or the end).
  std::size_t markup(std::size_t i, bool in_block) {
    while (i < t_.size()) {
      if (i == 0 || t_[i - 1] == U'\n') i = list_marks(i);
      if (i >= t_.size()) break;
      const char32_t c = t_[i];
      if (c == U']' && in_block) return i;
      if (c == U'*' || c == U'~' ||
          (c == U'_' && !(i > 0 && ascii_word_char(t_[i - 1]) && ascii_word_char(at(i + 1))))) {
        // Strong and emphasis toggles and the non-breaking space: marks, never text.
        blank(i, i + 1);
        ++i;
      } else if (c == U'\\') {
        // The escaped character is text; a backslash before white space is a line break.
        blank(i, i + 1);
        i += at(i + 1) != U'\0' && !utf8::is_white_space(at(i + 1)) ? 2 : 1;
      } else if (c == U'/' && at(i + 1) == U'/' && (i == 0 || t_[i - 1] != U':')) {
        i = line_comment(i);
      } else if (c == U'/' && at(i + 1) == U'*') {
        i = block_comment(i);
      } else if (c == U'`') {
        i = raw(i);
      } else if (c == U'$') {
        i = math(i);
      } else if (c == U'<' && ident_start(at(i + 1))) {
        i = label(i);
      } else if (c == U'#' && (ident_start(at(i + 1)) || at(i + 1) == U'(' || at(i + 1) == U'{' || at(i + 1) == U'[')) {
        blank(i, i + 1);
        i = code(i + 1);
      } else {
        ++i;
      }
    }
    return i;
  }

  // A list, numbered list or term list item's marker at the start of a line; where its text begins.
  std::size_t list_marks(std::size_t i) {
    while (i < t_.size() && (t_[i] == U' ' || t_[i] == U'\t')) ++i;
    const auto spaced = [&](std::size_t k) { return k >= t_.size() || t_[k] == U' ' || t_[k] == U'\t' || t_[k] == U'\n'; };
    if ((at(i) == U'-' || at(i) == U'+') && spaced(i + 1)) {
      blank(i, i + 1);
      return i + 1;
    }
    std::size_t digits = 0;
    while (at(i + digits) >= U'0' && at(i + digits) <= U'9') ++digits;
    if (digits > 0 && at(i + digits) == U'.' && spaced(i + digits + 1)) {
      blank(i, i + digits + 1);
      return i + digits + 1;
    }
    if (at(i) == U'/' && at(i + 1) == U' ') {
      // A term: `/ Term: description`, the slash and the colon after the term are marks.
      blank(i, i + 1);
      for (std::size_t k = i + 2; k < t_.size() && t_[k] != U'\n'; ++k) {
        if (t_[k] == U':') {
          blank(k, k + 1);
          break;
        }
      }
      return i + 1;
    }
    return i;
  }

  std::size_t line_comment(std::size_t i) {
    std::size_t end = i;
    while (end < t_.size() && t_[end] != U'\n') ++end;
    blank(i, end);
    return end;
  }

  std::size_t block_comment(std::size_t i) {
    std::size_t end = i + 2;
    int depth = 1;
    while (end < t_.size() && depth > 0) {
      if (t_[end] == U'/' && at(end + 1) == U'*') {
        ++depth;
        end += 2;
      } else if (t_[end] == U'*' && at(end + 1) == U'/') {
        --depth;
        end += 2;
      } else {
        ++end;
      }
    }
    blank(i, end);
    return end;
  }

  // Raw text is shown as written; its backticks (and a fenced block's language) are not.
  std::size_t raw(std::size_t i) {
    std::size_t ticks = 0;
    while (at(i + ticks) == U'`') ++ticks;
    if (ticks == 2) {  // an empty raw span
      blank(i, i + 2);
      return i + 2;
    }
    std::size_t body = i + ticks;
    if (ticks >= 3) {
      while (body < t_.size() && ident_char(t_[body])) ++body;
    }
    blank(i, body);
    for (std::size_t end = body; end < t_.size(); ++end) {
      std::size_t run = 0;
      while (at(end + run) == U'`') ++run;
      if (run >= ticks) {
        blank(end, end + ticks);
        return end + ticks;
      }
      end += run;
    }
    return t_.size();
  }

  std::size_t math(std::size_t i) {
    for (std::size_t end = i + 1; end < t_.size(); ++end) {
      if (t_[end] == U'\\') {
        ++end;
      } else if (t_[end] == U'$') {
        return end + 1;
      }
    }
    return t_.size();
  }

  std::size_t label(std::size_t i) {
    std::size_t end = i + 1;
    while (end < t_.size() && (ident_char(t_[end]) || t_[end] == U'.' || t_[end] == U':')) ++end;
    if (at(end) != U'>') return i + 1;
    blank(i, end + 1);
    return end + 1;
  }

  // A string literal in code, from its opening quote; just past its closing one.
  std::size_t string(std::size_t i) {
    for (std::size_t end = i + 1; end < t_.size(); ++end) {
      if (t_[end] == U'\\') {
        ++end;
      } else if (t_[end] == U'"' || t_[end] == U'\n') {
        return end + 1;
      }
    }
    return t_.size();
  }

  // Code in brackets from the opening one at `i`, blanked whole; just past its closing bracket.
  // With `to_line`, code from `i` to the end of its line, going on while brackets stay open.
  std::size_t code_span(std::size_t i, bool to_line) {
    int depth = 0;
    std::size_t end = i;
    while (end < t_.size()) {
      const char32_t c = t_[end];
      if (c == U'"') {
        end = string(end);
        continue;
      }
      if (c == U'/' && at(end + 1) == U'/') {
        end = line_comment(end);
        continue;
      }
      if (c == U'/' && at(end + 1) == U'*') {
        end = block_comment(end);
        continue;
      }
      if (c == U'(' || c == U'[' || c == U'{') {
        ++depth;
      } else if (c == U')' || c == U']' || c == U'}') {
        --depth;
        if (depth <= 0 && !to_line) {
          ++end;
          break;
        }
        if (depth < 0) break;  // the bracket of the content block around the rule
      } else if (c == U'\n' && to_line && depth <= 0) {
        break;
      }
      ++end;
    }
    blank(i, end);
    return end;
  }

  // Embedded code just after its "#".
  std::size_t code(std::size_t i) {
    if (t_[i] == U'(' || t_[i] == U'{') return code_span(i, false);
    if (t_[i] == U'[') return content(i);
    std::size_t end = i;
    while (end < t_.size() && ident_char(t_[end])) ++end;
    const std::u32string_view word(t_.data() + i, end - i);
    for (std::u32string_view statement : kStatements) {
      if (word == statement) return code_span(i, true);
    }
    blank(i, end);
    // Fields and methods, arguments and trailing content blocks of the call.
    while (end < t_.size()) {
      if (t_[end] == U'.' && ident_start(at(end + 1))) {
        std::size_t field = end + 1;
        while (field < t_.size() && ident_char(t_[field])) ++field;
        blank(end, field);
        end = field;
      } else if (t_[end] == U'(') {
        end = code_span(end, false);
      } else if (t_[end] == U'[') {
        end = content(end);
      } else {
        break;
      }
    }
    return end;
  }

  // A content block from its "[": markup inside, brackets blanked.
  std::size_t content(std::size_t i) {
    blank(i, i + 1);
    const std::size_t close = markup(i + 1, true);
    blank(close, close + 1);
    return close < t_.size() ? close + 1 : close;
  }

};

}  // namespace

std::string typst_text(std::string_view source) { return Reader(utf8::to_u32(source)).run(); }

}  // namespace tessomar_common
