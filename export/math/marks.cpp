// Arguments of Typst calls made from LaTeX groups.

#include "export/math/marks.h"

#include <vector>

#include "common/utf8.h"

namespace exporter::math {

bool escaped(std::string_view text, std::size_t at) {
  std::size_t run = 0;
  while (run < at && text[at - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

namespace {

bool opens(char c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

std::string as_argument(std::string_view text) {
  // LaTeX takes an empty group for an argument; Typst takes no empty one, and an empty string
  // shows the same nothing.
  const std::size_t first = text.find_first_not_of(" \t\n\r\f");
  if (first == std::string_view::npos) return "\"\"";
  std::vector<std::size_t> open;
  std::vector<bool> unpaired(text.size(), false);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(opens(c) || closes(c)) || escaped(text, i)) continue;
    if (opens(c)) {
      open.push_back(i);
    } else if (!open.empty()) {
      open.pop_back();
    } else {
      unpaired[i] = true;
    }
  }
  for (std::size_t i : open) unpaired[i] = true;
  // A script with no base before it, as TeX allows, takes an empty one.
  std::string out = text[first] == '_' || text[first] == '^' ? "\"\"" : "";
  out.reserve(text.size() + text.size() / 8);
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (unpaired[i]) {
      out.push_back('\\');
    } else if ((opens(c) || closes(c)) && !escaped(text, i)) {
      depth += opens(c) ? 1 : -1;
    } else if (depth == 0 && (c == ',' || c == ';') && !escaped(text, i)) {
      out += c == ',' ? kComma : kSemicolon;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string with_separators_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, kComma.size(), kComma) == 0) {
      out += "\\,";
      at += kComma.size();
    } else if (text.compare(at, kSemicolon.size(), kSemicolon) == 0) {
      out += "\\;";
      at += kSemicolon.size();
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

namespace {

bool latin_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool word_char(char c) { return latin_letter(c) || (c >= '0' && c <= '9'); }
// The characters Typst's math shorthands are made of ("->", "<=", "|->", ":=", "~>", "!=").
bool shorthand_char(char c) { return std::string_view("<>=-!|:~").find(c) != std::string_view::npos; }

// Whether Typst's math lexer reads `a` followed by `b` as the start of a shorthand of two or more
// characters: arrows and relations of "<>=-!|:~", the stroked brackets "[|" and "|]", and the
// ellipsis "...".
bool starts_shorthand(char a, char b) {
  if (shorthand_char(a) && shorthand_char(b)) return true;
  return (a == '[' && b == '|') || (a == '|' && b == ']') || (a == '.' && b == '.');
}

}  // namespace

bool would_merge(std::string_view left, std::string_view right) {
  if (left.empty() || right.empty()) return false;
  const char a = left.back();
  const char b = right.front();
  if (word_char(a) && word_char(b)) return true;
  if ((latin_letter(a) && b == '.') || (a == '.' && latin_letter(b))) return true;
  // Typst's names take letters beyond ASCII too: "coth℘" would be one unknown name. The marks
  // are no characters of the result.
  if (word_char(a) && static_cast<unsigned char>(b) >= 0x80) {
    std::size_t at = 0;
    const char32_t c = tessomar_common::utf8::next(right, at);
    return c < kFirstMark || c > kLastMark;
  }
  if (static_cast<unsigned char>(a) >= 0x80 && word_char(b)) {
    std::size_t at = left.size();
    while (at > 0 && (static_cast<unsigned char>(left[at - 1]) & 0xC0) == 0x80) --at;
    if (at > 0) --at;
    const char32_t c = tessomar_common::utf8::next(left, at);
    return c < kFirstMark || c > kLastMark;
  }
  return shorthand_char(a) && shorthand_char(b);
}

void append_apart(std::string& out, std::string_view piece, std::string_view next) {
  if (piece.empty()) {
    if (would_merge(out, next)) out.push_back(' ');
    return;
  }
  if (would_merge(out, piece)) out.push_back(' ');
  out += piece;
  if (would_merge(piece, next)) out.push_back(' ');
}

std::string shorthands_apart(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  bool in_literal = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"' && !escaped(text, at)) in_literal = !in_literal;
    out.push_back(c);
    // An escaped character ("\|", "\\") is no shorthand's start: the backslash keeps it.
    if (in_literal || at + 1 >= text.size() || c == '\\') continue;
    // A bar is escaped rather than spaced: a space between two bars' groups ("|x| |y|") is a gap.
    if (starts_shorthand(c, text[at + 1])) out.push_back(text[at + 1] == '|' ? '\\' : ' ');
  }
  return out;
}

}  // namespace exporter::math
