// LaTeX to Typst math, step by step.

#include "export/math/latex_to_typst.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/utf8.h"
#include "export/math/command_tables.h"
#include "export/math/environments.h"
#include "export/math/marks.h"

namespace exporter::math {

namespace {

using tessomar_common::Error;
using tessomar_common::Result;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// How deep braces and brackets may nest in a formula: the rewrites that nest recurse this deep.
constexpr std::size_t kMaxNesting = 32;

// A pattern with Unicode-aware \s, \d and \b (UTF and UCP), compiled once and shared between
// threads; every match gets match data of its own.
class Pattern {
 public:
  explicit Pattern(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                              &error, &offset, nullptr));
    if (!code_) std::abort();  // the three patterns are fixed text: a failure is a programming error
  }

  // Every non-overlapping match replaced by `replace(groups)`, where groups[2k] and groups[2k+1]
  // bound group k. Bytes that are not UTF-8 match nothing.
  std::string replace_all(std::string_view subject,
                          const std::function<std::string(std::string_view, const PCRE2_SIZE*)>& replace) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    std::string out;
    std::size_t copied = 0;
    std::size_t start = 0;
    while (start <= subject.size()) {
      const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                                 data.get(), nullptr);
      if (rc <= 0) break;
      const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(data.get());
      out.append(subject.substr(copied, groups[0] - copied));
      out += replace(subject, groups);
      copied = groups[1];
      start = groups[1] > groups[0] ? groups[1] : groups[1] + 1;
    }
    out.append(subject.substr(copied));
    return out;
  }

 private:
  struct Free {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  std::unique_ptr<pcre2_code, Free> code_;
};

std::string_view group(std::string_view subject, const PCRE2_SIZE* groups, int n) {
  if (groups[2 * n] == PCRE2_UNSET) return {};
  return subject.substr(groups[2 * n], groups[2 * n + 1] - groups[2 * n]);
}

const Pattern& spaced_command_pattern() {
  static const Pattern p(R"(\\([A-Za-z]+)\s+\{)");
  return p;
}
const Pattern& scientific_pattern() {
  static const Pattern p(R"(\b(?P<num>\d+(?:\.\d+)?)[eE](?P<sign>[+-]?)(?P<exp>\d+)\b)");
  return p;
}
const Pattern& script_spacing_pattern() {
  static const Pattern p(R"(\s+([_^])\s*)");
  return p;
}

// Whether the double quote at `at` is escaped: an odd run of backslashes right before it.
bool quote_escaped(std::string_view text, std::size_t at) {
  std::size_t run = 0;
  while (run < at && text[at - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

// `transform` applied to every part of the text outside Typst string literals; literals (a literal
// still open at the end runs to the end) are copied unchanged.
std::string outside_literals(std::string_view text, const std::function<std::string(std::string_view)>& transform) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('"', at);
    if (open == std::string_view::npos) break;
    out += transform(text.substr(at, open - at));
    std::size_t close = open + 1;
    while (close < text.size() && (text[close] != '"' || quote_escaped(text, close))) ++close;
    const std::size_t end = close < text.size() ? close + 1 : text.size();
    out.append(text.substr(open, end - open));
    at = end;
  }
  if (at < text.size()) out += transform(text.substr(at));
  return out;
}

// The end of the group that opens at `open` ("{" or "["), counting depth byte by byte without
// regard to backslashes; npos when the text ends first.
std::size_t group_end(std::string_view text, std::size_t open) {
  const char opening = text[open];
  const char closing = opening == '{' ? '}' : ']';
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == opening) ++depth;
    if (text[i] == closing && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::size_t skip_ascii_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_ascii_space(text[at])) ++at;
  return at;
}

// A Typst string literal holding the text as written: backslashes and double quotes escaped.
std::string typst_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// String literals made from the author's text, held out of the working text: each stands there as
// a mark that no rewrite matches, until the letter runs.
class LiteralPool {
 public:
  std::string add(std::string_view inner) {
    // The marks of calls written before are no characters of the text.
    std::string text(inner);
    for (std::size_t at = text.find(kCall); at != std::string::npos; at = text.find(kCall, at))
      text.erase(at, kCall.size());
    literals_.push_back(typst_string(text));
    return std::string(kLiteralOpen) + std::to_string(literals_.size() - 1) + std::string(kLiteralClose);
  }

  std::string restore(std::string_view text) const {
    if (literals_.empty()) return std::string(text);
    std::string out;
    std::size_t at = 0;
    while (true) {
      const std::size_t open = text.find(kLiteralOpen, at);
      if (open == std::string_view::npos) break;
      const std::size_t close = text.find(kLiteralClose, open);
      if (close == std::string_view::npos) break;
      out.append(text.substr(at, open - at));
      // A mark whose number a rewrite cut apart is dropped; the text after it stays.
      const std::string_view number = text.substr(open + kLiteralOpen.size(), close - open - kLiteralOpen.size());
      std::size_t n = literals_.size();
      const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), n);
      if (failed != std::errc() || end != number.data() + number.size()) {
        at = open + kLiteralOpen.size();
        continue;
      }
      if (n < literals_.size()) out += literals_[n];
      at = close + kLiteralClose.size();
    }
    out.append(text.substr(at));
    return out;
  }

 private:
  std::vector<std::string> literals_;
};

// The commands that set text in a font of their own, with the Typst call for each (none: the
// formula's text font).
struct TextFont {
  std::string_view command, call;
};
constexpr TextFont kTextFonts[] = {{"\\text", ""},         {"\\textrm", ""},       {"\\textup", ""},
                                   {"\\textnormal", ""},   {"\\textmd", ""},       {"\\mbox", ""},
                                   {"\\textbf", "bold"},   {"\\textit", "italic"}, {"\\textsf", "sans"},
                                   {"\\texttt", "mono"}};

// Symbols written as commands in text, with their characters.
struct TextSymbol {
  std::string_view command, text;
};
constexpr TextSymbol kTextSymbols[] = {
    {"\\OE", "\u0152"}, {"\\oe", "\u0153"}, {"\\AE", "\u00c6"}, {"\\ae", "\u00e6"}, {"\\AA", "\u00c5"},
    {"\\aa", "\u00e5"}, {"\\O", "\u00d8"}, {"\\o", "\u00f8"}, {"\\ss", "\u00df"}, {"\\i", "\u0131"},
    {"\\j", "\u0237"}, {"\\P", "\u00b6"}, {"\\S", "\u00a7"}, {"\\sect", "\u00a7"}, {"\\copyright", "\u00a9"},
    {"\\textunderscore", "_"}, {"\\textendash", "\u2013"}, {"\\textemdash", "\u2014"},
    {"\\textasciitilde", "~"}, {"\\textasciicircum", "^"}, {"\\textquoteleft", "\u2018"},
    {"\\textquoteright", "\u2019"}, {"\\textquotedblleft", "\u201c"}, {"\\textquotedblright", "\u201d"},
    {"\\textless", "<"}, {"\\textgreater", ">"}, {"\\textbar", "|"}, {"\\textbardbl", "\u2016"},
    {"\\textbraceleft", "{"}, {"\\textbraceright", "}"}, {"\\textbackslash", "\\"}, {"\\textdagger", "\u2020"},
    {"\\textdaggerdbl", "\u2021"}, {"\\textdollar", "$"}, {"\\textellipsis", "\u2026"},
    {"\\textregistered", "\u00ae"}, {"\\textsterling", "\u00a3"}, {"\\textdegree", "\u00b0"},
    {"\\textperthousand", "\u2030"}, {"\\LaTeX", "LaTeX"}, {"\\TeX", "TeX"}, {"\\KaTeX", "KaTeX"},
};

// The accents of text ("\'{e}", "\"o") with the combining character each puts on its letter.
constexpr std::pair<char, std::string_view> kTextAccents[] = {
    {'\'', "\u0301"}, {'`', "\u0300"}, {'^', "\u0302"}, {'"', "\u0308"}, {'~', "\u0303"}, {'=', "\u0304"},
    {'.', "\u0307"}, {'u', "\u0306"}, {'v', "\u030c"}, {'H', "\u030b"}, {'r', "\u030a"}};

bool takes_bare_length(std::string_view command);
std::size_t bare_length_end(std::string_view text, std::size_t from, std::string_view command);

// The text of \text and \operatorname as LaTeX sets it: its spacing commands and ties are spaces,
// "\!" is nothing, an escaped character ("\%", "\{") is that character, "--" and "---" are the
// dashes, symbol commands and accents are their characters and a font command inside gives its
// text. Any other command, or math inside, is one the text cannot show: the first is named in
// `unknown`, and the text goes on without it.
std::string latex_text(std::string_view inner, std::string& unknown, int depth = 0) {
  std::string out;
  for (std::size_t at = 0; at < inner.size(); ++at) {
    const char c = inner[at];
    if (c == '~') {
      out.push_back(' ');
    } else if (c == '-' && inner.compare(at, 3, "---") == 0) {
      out += "\u2014";
      at += 2;
    } else if (c == '-' && inner.compare(at, 2, "--") == 0) {
      out += "\u2013";
      ++at;
    } else if (c == '$') {
      if (unknown.empty()) unknown = "$";
    } else if (c == '\\' && at + 1 < inner.size()) {
      const char next = inner[at + 1];
      std::size_t end = at + 1;
      while (end < inner.size() && is_ascii_letter(inner[end])) ++end;
      const std::string_view word = inner.substr(at, end - at);
      const auto accent = std::find_if(std::begin(kTextAccents), std::end(kTextAccents),
                                       [&](const auto& a) { return a.first == next; });
      const bool letter_accent = end == at + 2 && accent != std::end(kTextAccents);
      if ((accent != std::end(kTextAccents) && !is_ascii_letter(next)) || letter_accent) {
        // The accented letter: a braced group or the one character after the accent.
        std::size_t base = skip_ascii_space(inner, at + 2);
        std::string letter;
        if (base < inner.size() && inner[base] == '{') {
          const std::size_t close = group_end(inner, base);
          if (close == std::string_view::npos) {
            if (unknown.empty()) unknown = std::string(inner.substr(at, 2));
            break;
          }
          letter = depth < 8 ? latex_text(inner.substr(base + 1, close - base - 1), unknown, depth + 1) : std::string();
          at = close;
        } else if (base < inner.size()) {
          std::size_t after = base;
          tessomar_common::utf8::next(inner, after);
          letter = std::string(inner.substr(base, after - base));
          at = after - 1;
        } else {
          at = base;
        }
        out += letter.empty() ? std::string(" ") : letter;
        out += accent->second;
        continue;
      }
      // A space of a length, or a named one, is a space of the text.
      static constexpr std::string_view kTextSpaces[] = {"\\quad", "\\qquad", "\\enspace", "\\enskip", "\\thinspace"};
      if (takes_bare_length(word) || std::find(std::begin(kTextSpaces), std::end(kTextSpaces), word) != std::end(kTextSpaces)) {
        std::size_t after = end;
        if (takes_bare_length(word)) {
          std::size_t from = end < inner.size() && inner[end] == '*' ? end + 1 : end;
          from = skip_ascii_space(inner, from);
          const std::size_t close = from < inner.size() && inner[from] == '{' ? group_end(inner, from) : std::string_view::npos;
          after = close != std::string_view::npos ? close + 1 : word == "\\hspace" ? end : bare_length_end(inner, from, word);
        }
        // The spaces after a command word or a bare length only end it.
        if (inner[after - 1] != '}') after = skip_ascii_space(inner, after);
        out.push_back(' ');
        at = after - 1;
        continue;
      }
      if (word.size() > 1) {
        const auto symbol = std::find_if(std::begin(kTextSymbols), std::end(kTextSymbols),
                                         [&](const TextSymbol& t) { return t.command == word; });
        const auto font = std::find_if(std::begin(kTextFonts), std::end(kTextFonts),
                                       [&](const TextFont& t) { return t.command == word; });
        if (symbol != std::end(kTextSymbols)) {
          out += symbol->text;
          at = end - 1;
          // The spaces after a command word only end it.
          while (at + 1 < inner.size() && inner[at + 1] == ' ') ++at;
          continue;
        }
        const std::size_t open = skip_ascii_space(inner, end);
        if (font != std::end(kTextFonts) && open < inner.size() && inner[open] == '{' && depth < 8) {
          const std::size_t close = group_end(inner, open);
          if (close != std::string_view::npos) {
            out += latex_text(inner.substr(open + 1, close - open - 1), unknown, depth + 1);
            at = close;
            continue;
          }
        }
        if (unknown.empty()) unknown = std::string(word);
        at = end - 1;
        continue;
      }
      if (next == ',' || next == ';' || next == ':' || next == ' ') {
        out.push_back(' ');
      } else if (next == '%' || next == '&' || next == '_' || next == '#' || next == '$' || next == '{' || next == '}') {
        out.push_back(next);
      } else if (next == '\\') {
        out += "\\\\";
      } else if (next != '!') {
        out.push_back(c);
        continue;
      }
      ++at;
    } else if (c != '{' && c != '}') {
      out.push_back(c);
    }
  }
  return out;
}

// Whether the command word `command` stands at `at`: the text continues with it, and no further
// letter lengthens it into another command.
bool command_at(std::string_view text, std::size_t at, std::string_view command) {
  return text.compare(at, command.size(), command) == 0 &&
         (at + command.size() >= text.size() || !is_ascii_letter(text[at + command.size()]));
}

// Where `command` is immediately followed by a matched brace group, `write` puts what stands for
// the command and its group, kept apart from its neighbours; everything else is copied.
template <class Write>
std::string rewrite_braced(std::string_view text, std::string_view command, Write write) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, command.size(), command) == 0) {
      const std::size_t open = at + command.size();
      if (open < text.size() && text[open] == '{') {
        const std::size_t close = group_end(text, open);
        if (close != std::string_view::npos) {
          std::string piece;
          write(piece, text.substr(open + 1, close - open - 1));
          at = close + 1;
          append_apart(out, piece, text.substr(at));
          continue;
        }
      }
    }
    out.push_back(text[at++]);
  }
  return out;
}

// The formula's own number written at the end of the row where its \tag stood (the last when the
// mark is gone): rows end at a line break outside string literals and brackets.
std::string with_tag(std::string_view typst, std::string_view number) {
  const std::size_t mark = typst.find(kTagRow);
  std::string out;
  if (mark == std::string_view::npos) {
    out = std::string(typst);
    return out + std::string(number);
  }
  out = std::string(typst.substr(0, mark)) + std::string(typst.substr(mark + kTagRow.size()));
  bool in_literal = false;
  int depth = 0;
  for (std::size_t at = mark; at < out.size(); ++at) {
    const char c = out[at];
    if (c == '"' && !escaped(out, at)) in_literal = !in_literal;
    if (in_literal || escaped(out, at)) continue;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    if (c == '\\' && depth == 0 && (at + 1 == out.size() || out[at + 1] == ' ' || out[at + 1] == '\n')) {
      std::size_t end = at;
      while (end > 0 && out[end - 1] == ' ') --end;
      out.insert(end, number);
      return out;
    }
  }
  return out + std::string(number);
}

// \boxed{x} as a frame around x, a \boxed inside it as a frame inside; deeper than a reader
// tells frames apart, the command is left to be refused.
constexpr int kFrameDepth = 8;
std::string framed(std::string_view text, int depth = 0) {
  if (depth >= kFrameDepth) return std::string(text);
  return rewrite_braced(text, "\\boxed", [depth](std::string& out, std::string_view inner) {
    out += std::string(kFrameOpen) + framed(inner, depth + 1) + std::string(kFrameClose);
  });
}

// A command's argument as LaTeX reads it: a braced group (its inner text), or else one token, a
// command word, a backslash with the one character after it, or one character. None at the end of
// the text, at what cannot be an argument ("}", "^", "_", "&") or at an unmatched group.
struct Argument {
  std::string_view text;
  std::size_t end;  // where the text goes on after it
};

std::optional<Argument> argument_at(std::string_view text, std::size_t at) {
  at = skip_ascii_space(text, at);
  if (at >= text.size()) return std::nullopt;
  const char c = text[at];
  if (c == '{') {
    const std::size_t close = group_end(text, at);
    if (close == std::string_view::npos) return std::nullopt;
    return Argument{text.substr(at + 1, close - at - 1), close + 1};
  }
  // Nor is the end of a call an earlier rewrite wrote, nor its separators.
  if (c == '}' || c == '^' || c == '_' || c == '&' || c == ')' || c == ',' || c == ';') return std::nullopt;
  // A call written for a command is one token, as the command was: its name and its arguments.
  if (text.compare(at, kCall.size(), kCall) == 0) {
    std::size_t end = at + kCall.size();
    while (end < text.size() && (is_ascii_letter(text[end]) || text[end] == '.')) ++end;
    int depth = 0;
    for (std::size_t i = end; i < text.size(); ++i) {
      if ((text[i] != '(' && text[i] != ')') || escaped(text, i)) continue;
      depth += text[i] == '(' ? 1 : -1;
      if (depth == 0) {
        end = i + 1;
        break;
      }
      if (depth < 0) break;
    }
    return Argument{text.substr(at, end - at), end};
  }
  // A string literal held in the pool is one token: its mark, number and closing mark; so is held
  // code. A frame or a phantom is one token from its mark to the mark that closes it.
  for (const auto& [open, close] : {std::pair{kLiteralOpen, kLiteralClose}, std::pair{kCodeOpen, kCodeClose},
                                    std::pair{kFrameOpen, kFrameClose}, std::pair{kHiddenOpen, kHiddenClose}}) {
    if (text.compare(at, open.size(), open) != 0) continue;
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      if (text.compare(i, open.size(), open) == 0) ++depth;
      if (text.compare(i, close.size(), close) == 0 && --depth == 0) return Argument{text.substr(at, i + close.size() - at), i + close.size()};
    }
    return std::nullopt;
  }
  // A delimiter pair is one token, from \left to the delimiter after its \right.
  if (command_at(text, at, "\\left")) {
    int depth = 0;
    for (std::size_t i = at; i != std::string_view::npos; i = text.find('\\', i + 1)) {
      if (command_at(text, i, "\\left")) ++depth;
      if (!command_at(text, i, "\\right") || --depth > 0) continue;
      std::size_t end = skip_ascii_space(text, i + 6);
      if (end < text.size() && text[end] == '\\') {
        const std::size_t word = ++end;
        while (end < text.size() && is_ascii_letter(text[end])) ++end;
        if (end == word && end < text.size()) ++end;  // "\}", "\|"
      } else if (end < text.size()) {
        tessomar_common::utf8::next(text, end);
      }
      return Argument{text.substr(at, end - at), end};
    }
  }
  std::size_t end = at + 1;
  if (c == '\\') {
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    if (end == at + 1) {
      if (end >= text.size()) return std::nullopt;
      tessomar_common::utf8::next(text, end);
    }
  } else {
    end = at;
    tessomar_common::utf8::next(text, end);
  }
  return Argument{text.substr(at, end - at), end};
}

// Walks `text` for the places where `command` stands as a command of its own: `at_command(out,
// at)` writes what stands for the one at `at` and answers where the text goes on, or none to have
// its first character written as it is and the walk go on after it. The rest is copied.
template <class AtCommand>
std::string each_command(std::string_view text, std::string_view command, AtCommand at_command) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t hit = text.find(command, at);
    if (hit == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, hit - at));
    at = hit;
    const std::optional<std::size_t> next = command_at(text, at, command) ? at_command(out, at) : std::nullopt;
    if (!next) {
      out.push_back(text[at++]);
      continue;
    }
    at = *next;
  }
  return out;
}

// Where `command` stands with two arguments after it, `write` puts what stands for the three;
// elsewhere the command word is written and the scan goes on at the first character after its
// white space. The arguments are converted by the same rewrite first, so the command nests.
template <class Write>
std::string rewrite_two_args(std::string_view text, std::string_view command, Write write) {
  return each_command(text, command, [&](std::string& out, std::size_t at) -> std::optional<std::size_t> {
    const std::optional<Argument> first = argument_at(text, at + command.size());
    const std::optional<Argument> second = first ? argument_at(text, first->end) : std::nullopt;
    if (!second) {
      out += command;
      return skip_ascii_space(text, at + command.size());
    }
    std::string piece;
    write(piece, rewrite_two_args(first->text, command, write), rewrite_two_args(second->text, command, write));
    append_apart(out, piece, text.substr(second->end));
    return second->end;
  });
}

// Where `command` stands with its argument, `write` puts what stands for the two (the argument
// converted by the same rewrite first, so the command nests); a command without an argument is
// left for the uncovered-command step.
template <class Write>
std::string rewrite_one_arg(std::string_view text, std::string_view command, Write write) {
  return each_command(text, command, [&](std::string& out, std::size_t at) -> std::optional<std::size_t> {
    const std::optional<Argument> argument = argument_at(text, at + command.size());
    if (!argument) return std::nullopt;
    std::string piece;
    write(piece, rewrite_one_arg(argument->text, command, write));
    append_apart(out, piece, text.substr(argument->end));
    return argument->end;
  });
}

// A brace over or under a term, \overbrace{x}^{n} or \underbrace{x}_{n}: the script on the brace's
// side is its note, overbrace(x, n).
std::string convert_brace_notes(std::string_view text, std::string_view command, std::string_view name, char side) {
  return each_command(text, command, [&](std::string& out, std::size_t at) -> std::optional<std::size_t> {
    const std::optional<Argument> term = argument_at(text, at + command.size());
    if (!term) return std::nullopt;
    std::string piece = std::string(kCall) + std::string(name) + "(" +
                        as_argument(convert_brace_notes(term->text, command, name, side));
    at = term->end;
    const std::size_t script = skip_ascii_space(text, at);
    if (script < text.size() && text[script] == side) {
      if (const std::optional<Argument> note = argument_at(text, script + 1)) {
        piece += ", " + as_argument(convert_brace_notes(note->text, command, name, side));
        at = note->end;
      }
    }
    append_apart(out, piece + ")", text.substr(at));
    return at;
  });
}

// An arrow that stretches under its labels, \xrightarrow[below]{above}: stretch(->)_(below)^(above).
std::string convert_extensible_arrows(std::string_view text) {
  struct Arrow {
    std::string_view command;
    std::string_view typst;
  };
  static constexpr Arrow kArrows[] = {
      {"\\xrightarrow", "arrow.r"},     {"\\xleftarrow", "arrow.l"},     {"\\xRightarrow", "arrow.r.double"},
      {"\\xLeftarrow", "arrow.l.double"}, {"\\xleftrightarrow", "arrow.l.r"}, {"\\xLeftrightarrow", "arrow.l.r.double"},
      {"\\xmapsto", "arrow.r.bar"},    {"\\xhookrightarrow", "arrow.r.hook"}, {"\\xhookleftarrow", "arrow.l.hook"},
      {"\\xtwoheadrightarrow", "arrow.r.twohead"}, {"\\xtwoheadleftarrow", "arrow.l.twohead"},
      {"\\xlongequal", "="},
      {"\\xleftharpoonup", "harpoon.lt"}, {"\\xrightharpoonup", "harpoon.rt"}, {"\\xleftharpoondown", "harpoon.lb"},
      {"\\xrightharpoondown", "harpoon.rb"}, {"\\xleftrightharpoons", "harpoons.ltrb"},
      {"\\xrightleftharpoons", "harpoons.rtlb"}, {"\\xtofrom", "arrows.rl"},
  };
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const Arrow* arrow = nullptr;
    if (text[at] == '\\') {
      for (const Arrow& a : kArrows) {
        if (command_at(text, at, a.command)) arrow = &a;
      }
    }
    std::size_t next = arrow ? skip_ascii_space(text, at + arrow->command.size()) : at;
    std::string_view below;
    if (arrow && next < text.size() && text[next] == '[') {
      const std::size_t close = group_end(text, next);
      if (close != std::string_view::npos) {
        below = text.substr(next + 1, close - next - 1);
        next = close + 1;
      }
    }
    const std::optional<Argument> above = arrow ? argument_at(text, next) : std::nullopt;
    if (!above) {
      out.push_back(text[at++]);
      continue;
    }
    std::string piece = std::string(kCall) + "stretch(" + std::string(arrow->typst) + ")";
    if (!tessomar_common::utf8::trim(below).empty()) piece += "_(" + as_argument(below) + ")";
    if (!tessomar_common::utf8::trim(above->text).empty()) piece += "^(" + as_argument(above->text) + ")";
    at = above->end;
    append_apart(out, piece, text.substr(at));
  }
  return out;
}

// \overset, \stackrel and \underset stand their first argument over or under the base, whatever
// the base: Typst sets a script of a letter, a group or a symbol beside it unless the base is
// marked to take limits (only big operators and some relations take them by themselves).
std::string convert_stacking(std::string_view text, std::string_view command, char op) {
  return rewrite_two_args(text, command, [op](std::string& out, std::string_view above, std::string_view base) {
    out += kCall;
    out += "limits(";
    out += as_argument(base);
    out += ")";
    out.push_back(op);
    out += "(";
    out += above;
    out += ")";
  });
}

// A formula's own number, \tag{x} shown as "(x)" and \tag*{x} as "x", is taken out of the text
// to be written after it; labels, \nonumber and \notag go. A command the number's text cannot
// show is named in `unknown`.
std::string take_numbering(std::string_view text, std::optional<std::string>& tag, std::string& unknown) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    bool dropped = false;
    for (std::string_view word : {std::string_view("\\tag"), std::string_view("\\label")}) {
      if (!command_at(text, at, word)) continue;
      const bool starred = word == "\\tag" && at + word.size() < text.size() && text[at + word.size()] == '*';
      const std::size_t open = at + word.size() + (starred ? 1 : 0);
      if (open >= text.size() || text[open] != '{') continue;
      const std::size_t close = group_end(text, open);
      if (close == std::string_view::npos) continue;
      if (word == "\\tag" && !tag) {
        const std::string inner = latex_text(text.substr(open + 1, close - open - 1), unknown);
        tag = starred ? inner : "(" + inner + ")";
        out += kTagRow;
      }
      at = close + 1;
      dropped = true;
      break;
    }
    for (std::string_view word : {std::string_view("\\nonumber"), std::string_view("\\notag")}) {
      if (!dropped && command_at(text, at, word)) {
        at += word.size();
        dropped = true;
      }
    }
    if (dropped) append_apart(out, "", text.substr(at));
    else out.push_back(text[at++]);
  }
  return out;
}

// The commands whose braced argument is text, a name or a length rather than a formula: their
// letters are no variables.
bool takes_text_argument(std::string_view command) {
  static constexpr std::string_view kText[] = {
      "\\text",  "\\textrm", "\\textup", "\\textnormal", "\\textbf", "\\textit", "\\textsf", "\\texttt",
      "\\textmd", "\\mbox",   "\\fbox",   "\\operatorname", "\\begin", "\\end",   "\\tag",    "\\label",
      "\\eqref", "\\ref",    "\\hspace", "\\color",  "\\textcolor", "\\colorbox", "\\fcolorbox", "\\href", "\\url"};
  return std::find(std::begin(kText), std::end(kText), command) != std::end(kText);
}

// The commands followed by a length written without braces ("\kern1em", "\mkern 18mu").
bool takes_bare_length(std::string_view command) {
  return command == "\\kern" || command == "\\mkern" || command == "\\hskip" || command == "\\mskip" ||
         command == "\\mspace" || command == "\\hspace";
}

// Where a length written without braces after `command`, from `from` on, ends: its number and
// unit, and for glue (\hskip, \mskip) the stretch and shrink that may follow ("1em plus 1fil
// minus 2pt").
std::size_t bare_length_end(std::string_view text, std::size_t from, std::string_view command) {
  auto length_end = [text](std::size_t at) {
    while (at < text.size() && (text[at] == '-' || text[at] == '.' || is_ascii_digit(text[at]))) ++at;
    at = skip_ascii_space(text, at);
    while (at < text.size() && is_ascii_letter(text[at])) ++at;
    return at;
  };
  std::size_t end = length_end(from);
  if (command != "\\hskip" && command != "\\mskip") return end;
  for (std::string_view part : {std::string_view("plus"), std::string_view("minus")}) {
    const std::size_t word = skip_ascii_space(text, end);
    const std::size_t amount = skip_ascii_space(text, word + part.size());
    const bool number = amount < text.size() && (is_ascii_digit(text[amount]) || text[amount] == '.' || text[amount] == '-');
    if (text.compare(word, part.size(), part) == 0 && number) end = length_end(amount);
  }
  return end;
}

// Every run of the author's letters cut into single letters: LaTeX sets "sin", "pi" or "in"
// written without a backslash as letters side by side, where Typst would read a name ("sin" the
// operator, "pi" the letter π). Command words, and the arguments that are text, names or lengths,
// stay as written; a double quote and a backquote become the double prime and the quotation mark
// TeX sets for them, and a radical sign is escaped.
std::string letters_apart(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\\' && at + 1 < text.size() && is_ascii_letter(text[at + 1])) {
      std::size_t end = at + 1;
      while (end < text.size() && is_ascii_letter(text[end])) ++end;
      const std::string_view command = text.substr(at, end - at);
      if (end < text.size() && text[end] == '*' && (command == "\\operatorname" || command == "\\tag" ||
                                                    command == "\\hspace" || command == "\\begin" || command == "\\end"))
        ++end;
      // TeX's row ends by other names.
      if (command == "\\cr" || command == "\\newline") {
        out += "\\\\";
        at = end;
        continue;
      }
      if (takes_bare_length(command)) {
        std::size_t length = skip_ascii_space(text, end);
        if (length < text.size() && text[length] == '{' && command != "\\hspace") {
          const std::size_t close = group_end(text, length);
          if (close != std::string_view::npos) end = close + 1;
        } else if (length < text.size() && text[length] != '{') {
          end = bare_length_end(text, length, command);
        }
      }
      // Text arguments, and an environment's column layout after its name ("{array}{cc|c}").
      const bool text_argument = takes_text_argument(command);
      // A colour box's colours and text; a frame box's frame colour too.
      int groups = !text_argument ? 0 : command == "\\colorbox" ? 2 : command == "\\fcolorbox" ? 3 : 1;
      for (std::size_t open = end; groups > 0;) {
        if (open >= text.size() || text[open] != '{') break;
        const std::size_t close = group_end(text, open);
        if (close == std::string_view::npos) break;
        if (command == "\\begin") {
          const std::string_view name = text.substr(open + 1, close - open - 1);
          if (name == "array" || name == "subarray" || name == "darray" || name.starts_with("alignat") ||
              name == "alignedat")
            ++groups;
        }
        end = close + 1;
        open = end;
        --groups;
      }
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    if (c == '\\' && at + 1 < text.size()) {
      out.append(text.substr(at, 2));  // an escaped character or a row's end
      at += 2;
      continue;
    }
    ++at;
    // A double quote in a formula is TeX's double prime; to Typst it would open a string.
    if (c == '"') {
      out += "\u2033";
      continue;
    }
    // A backquote is TeX's opening quotation mark; to Typst it would open raw text.
    if (c == '`') {
      out += "\u2018";
      continue;
    }
    // A radical sign of the author's is the sign; to Typst it would be a root of what follows.
    if (c == '\xE2' && (text.substr(at, 2) == "\x88\x9A" || text.substr(at, 2) == "\x88\x9B" || text.substr(at, 2) == "\x88\x9C"))
      out.push_back('\\');
    out.push_back(c);
    if (is_ascii_letter(c) && at < text.size() && is_ascii_letter(text[at])) out.push_back(' ');
  }
  return out;
}

// "a \over b" and "n \choose k" divide the group they stand in (or the whole formula) in two: the
// fraction or binomial of its two halves, as \frac and \binom write them.
std::string convert_infix_fractions(std::string_view text) {
  struct Infix {
    std::string_view command, as;
  };
  static constexpr Infix kInfix[] = {{"\\over", "\\frac"}, {"\\choose", "\\binom"}, {"\\atop", "\\genfrac"},
                                     {"\\brack", "\\bracketbinom"}, {"\\brace", "\\bracebinom"}};
  std::string work(text);
  std::size_t search = 0;
  for (int round = 0; round < 64; ++round) {
    std::size_t hit = std::string::npos;
    const Infix* infix = nullptr;
    for (std::size_t at = work.find('\\', search); at != std::string::npos && !infix; at = work.find('\\', at + 1)) {
      if (at + 1 < work.size() && work[at + 1] == '\\') {
        ++at;
        continue;
      }
      for (const Infix& i : kInfix) {
        if (command_at(work, at, i.command)) {
          hit = at;
          infix = &i;
          break;
        }
      }
    }
    if (!infix) break;
    // The group around it: back to the brace that opens it and on to the one that closes it, or
    // to the cell's or row's end.
    auto ends_group = [&work](std::size_t i, int depth) {
      return depth == 0 && !escaped(work, i) && (work[i] == '&' || (work[i] == '\\' && i + 1 < work.size() && work[i + 1] == '\\'));
    };
    std::size_t from = hit;
    for (int depth = 0; from > 0; --from) {
      const char c = work[from - 1];
      if (c == '}' && !escaped(work, from - 1)) ++depth;
      if (c == '{' && !escaped(work, from - 1) && depth-- == 0) break;
      if (from >= 2 && ends_group(from - 2, depth) && c == '\\') break;
      if (c == '&' && ends_group(from - 1, depth)) break;
    }
    std::size_t to = hit + infix->command.size();
    for (int depth = 0; to < work.size(); ++to) {
      const char c = work[to];
      if (c == '{' && !escaped(work, to)) ++depth;
      if (c == '}' && !escaped(work, to) && depth-- == 0) break;
      if (ends_group(to, depth)) break;
    }
    const std::string above = work.substr(from, hit - from);
    const std::string below = work.substr(hit + infix->command.size(), to - hit - infix->command.size());
    // A half holding an environment's own markers, or a \left or \right without its partner, is
    // not one the group ends: left to be refused.
    auto pairs_up = [](std::string_view half) {
      int open = 0;
      for (std::size_t at = half.find('\\'); at != std::string_view::npos; at = half.find('\\', at + 1)) {
        if (command_at(half, at, "\\left")) ++open;
        if (command_at(half, at, "\\right") && --open < 0) return false;
      }
      return open == 0;
    };
    if (above.find("\\begin") != std::string::npos || above.find("\\end") != std::string::npos ||
        below.find("\\begin") != std::string::npos || below.find("\\end") != std::string::npos || !pairs_up(above) ||
        !pairs_up(below)) {
      search = hit + 1;
      continue;
    }
    std::string piece;
    if (infix->as == "\\genfrac") piece = "\\begin{matrix}" + above + "\\\\" + below + "\\end{matrix}";
    else if (infix->as == "\\bracketbinom") piece = "\\left[\\begin{matrix}" + above + "\\\\" + below + "\\end{matrix}\\right]";
    else if (infix->as == "\\bracebinom") piece = "\\left\\{\\begin{matrix}" + above + "\\\\" + below + "\\end{matrix}\\right\\}";
    else piece = std::string(infix->as) + "{" + above + "}{" + below + "}";
    work.replace(from, to - from, piece);
    search = 0;
  }
  return work;
}

// A length of LaTeX's ("1em", "-3mu", "0.5 ex", "2pt") as a Typst length; none for a unit Typst
// cannot take. A math unit is an eighteenth of an em, an ex about 0.43 em.
std::optional<std::string> typst_length(std::string_view length) {
  length = tessomar_common::utf8::trim(length);
  std::size_t at = 0;
  const bool negative = at < length.size() && length[at] == '-';
  if (negative || (at < length.size() && length[at] == '+')) ++at;
  const std::size_t number_at = at;
  while (at < length.size() && (is_ascii_digit(length[at]) || length[at] == '.')) ++at;
  std::string number(length.substr(number_at, at - number_at));
  if (number.empty() || number == ".") return std::nullopt;
  if (number.front() == '.') number.insert(0, "0");
  if (number.back() == '.') number.pop_back();
  if (number.find('.') != number.rfind('.')) return std::nullopt;
  const std::string_view unit = tessomar_common::utf8::trim(length.substr(at));
  std::string sign = negative ? "-" : "";
  if (unit == "em" || unit == "pt" || unit == "mm" || unit == "cm" || unit == "in") return sign + number + std::string(unit);
  if (unit == "bp" || unit == "px") return sign + number + "pt";
  if (unit == "pc") return sign + "12pt * " + number;
  if (unit == "mu") return sign + number + "em / 18";
  if (unit == "ex") return sign + number + "em * 0.43";
  return std::nullopt;
}

// Horizontal spaces of a given length, \hspace{1em}, \kern1em, \mkern18mu, and the named spaces
// without a Typst name: Typst's h(). A length Typst cannot take leaves the command to be refused.
std::string convert_spaces(std::string_view text, std::vector<std::string>& code) {
  std::string out;
  std::size_t at = 0;
  auto hold = [&](std::string_view length) {
    // The space after it ends the code, which "(", "[" or "." after it would otherwise go on.
    code.push_back("#h(" + std::string(length) + ") ");
    out += std::string(kCodeOpen) + std::to_string(code.size() - 1) + std::string(kCodeClose);
  };
  while (at < text.size()) {
    if (text[at] != '\\') {
      out.push_back(text[at++]);
      continue;
    }
    // The negative thin space, which pulls integral signs together (\int\!\!\int).
    if (text.compare(at, 2, "\\!") == 0 && !escaped(text, at)) {
      hold("-1em / 6");
      at += 2;
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    const std::string_view command = text.substr(at, end - at);
    struct Named {
      std::string_view command, length;
    };
    static constexpr Named kNamed[] = {{"\\enspace", "0.5em"},         {"\\enskip", "0.5em"},
                                       {"\\negthinspace", "-1em / 6"}, {"\\negmedspace", "-2em / 9"},
                                       {"\\negthickspace", "-5em / 18"}};
    bool named = false;
    for (const Named& n : kNamed) {
      if (command == n.command) {
        hold(n.length);
        at = end;
        named = true;
      }
    }
    if (named) continue;
    if (takes_bare_length(command)) {
      std::size_t from = end;
      if (command == "\\hspace" && from < text.size() && text[from] == '*') ++from;
      from = skip_ascii_space(text, from);
      std::string_view length;
      std::size_t after = from;
      if (from < text.size() && text[from] == '{') {
        const std::size_t close = group_end(text, from);
        if (close != std::string_view::npos) {
          length = text.substr(from + 1, close - from - 1);
          after = close + 1;
        }
      } else if (command != "\\hspace") {
        // Glue's stretch and shrink go: a formula's line never stretches.
        after = bare_length_end(text, from, command);
        length = text.substr(from, bare_length_end(text, from, "") - from);
      }
      if (const std::optional<std::string> typst = typst_length(length)) {
        hold(*typst);
        at = after;
        continue;
      }
    }
    out.append(command);
    at = end;
  }
  return out;
}

// \sideset{_a^b}{_c^d}\sum and \prescript{a}{b}{X}: scripts at the corners of their base.
std::string convert_corner_scripts(std::string_view text) {
  // The scripts of a \sideset argument: "_x" below, "^y" above.
  auto scripts = [](std::string_view group, std::string& below, std::string& above) {
    for (std::size_t at = 0; at < group.size();) {
      const char c = group[at];
      if (c != '_' && c != '^') {
        ++at;
        continue;
      }
      const std::optional<Argument> script = argument_at(group, at + 1);
      if (!script) break;
      (c == '_' ? below : above) = std::string(script->text);
      at = script->end;
    }
  };
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const bool sideset = command_at(text, at, "\\sideset");
    if (!sideset && !command_at(text, at, "\\prescript")) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t after = at + (sideset ? 8 : 10);
    const std::optional<Argument> first = argument_at(text, after);
    const std::optional<Argument> second = first ? argument_at(text, first->end) : std::nullopt;
    const std::optional<Argument> base = second ? argument_at(text, second->end) : std::nullopt;
    if (!base) {
      out.append(text.substr(at, after - at));
      at = after;
      continue;
    }
    std::string tl, bl, tr, br;
    if (sideset) {
      scripts(first->text, bl, tl);
      scripts(second->text, br, tr);
    } else {
      tl = first->text;
      bl = second->text;
    }
    std::string piece = std::string(kCall) + "attach(" + as_argument(base->text);
    for (const auto& [name, script] : {std::pair<std::string_view, const std::string&>{"tl", tl}, {"bl", bl}, {"tr", tr}, {"br", br}}) {
      if (!tessomar_common::utf8::trim(script).empty()) piece += ", " + std::string(name) + ": " + as_argument(script);
    }
    append_apart(out, piece + ")", text.substr(base->end));
    at = base->end;
  }
  return out;
}

// A colour as the author names it: a basic colour name of the web's, which LaTeX's and KaTeX's
// colour names share, as the web defines it (Typst's own colours of those names are other
// shades), or six hexadecimal digits ("#228B22" or "228B22"); none for another.
std::optional<std::string> typst_color(std::string_view name) {
  name = tessomar_common::utf8::trim(name);
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"black", "000000"},  {"gray", "808080"},   {"silver", "C0C0C0"}, {"white", "FFFFFF"}, {"navy", "000080"},
      {"blue", "0000FF"},   {"aqua", "00FFFF"},   {"cyan", "00FFFF"},   {"teal", "008080"},  {"purple", "800080"},
      {"fuchsia", "FF00FF"}, {"magenta", "FF00FF"}, {"maroon", "800000"}, {"red", "FF0000"},   {"orange", "FFA500"},
      {"yellow", "FFFF00"}, {"olive", "808000"},  {"green", "008000"},  {"lime", "00FF00"}};
  for (const auto& [known, hex] : kNames) {
    if (name == known) return "rgb(\"#" + std::string(hex) + "\")";
  }
  if (name.starts_with('#')) name.remove_prefix(1);
  if (name.size() == 6 && std::all_of(name.begin(), name.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
    return "rgb(\"#" + std::string(name) + "\")";
  return std::nullopt;
}

// Colour and size: \textcolor{c}{x}, \colorbox{c}{text}, \fcolorbox{f}{c}{text}, and the
// switches \color{c} and \large and its kin, which set the rest of their group. Each becomes a
// frame whose held opening code is a text call of that colour or size. A colour Typst does not
// know leaves the command to be refused.
std::string convert_colors_and_sizes(std::string_view text, std::vector<std::string>& code, LiteralPool& pool,
                                     std::string& unknown, int depth = 0, double current = 1.0) {
  // LaTeX's sizes, of the normal size: a size inside another is that size, not a share of it.
  struct Size {
    std::string_view command;
    double size;
  };
  static constexpr Size kSizes[] = {{"\\tiny", 0.5},    {"\\scriptsize", 0.7}, {"\\footnotesize", 0.8}, {"\\small", 0.9},
                                    {"\\normalsize", 1}, {"\\large", 1.2},      {"\\Large", 1.44},       {"\\LARGE", 1.728},
                                    {"\\huge", 2.074},   {"\\Huge", 2.488}};
  auto frame = [&](std::string opening, std::string_view inner) {
    code.push_back(std::move(opening));
    return std::string(kFrameOpen) + std::string(kCodeOpen) + std::to_string(code.size() - 1) + std::string(kCodeClose) +
           std::string(inner) + std::string(kFrameClose);
  };
  // The rest of the group from `from`: up to the brace that closes the group it stands in.
  auto rest_of_group = [&text](std::size_t from) {
    std::size_t end = from;
    int open = 0;
    while (end < text.size() && !(text[end] == '}' && open == 0)) {
      if (text[end] == '{') ++open;
      if (text[end] == '}') --open;
      ++end;
    }
    return end;
  };
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\') {
      out.push_back(text[at++]);
      continue;
    }
    const Size* size = nullptr;
    for (const Size& s : kSizes) {
      if (command_at(text, at, s.command)) size = &s;
    }
    if (size || command_at(text, at, "\\color")) {
      std::size_t from = at + (size ? size->command.size() : 6);
      std::optional<std::string> opening;
      if (size) {
        char share[32];
        std::snprintf(share, sizeof share, "%.4g", size->size / current);
        opening = "#text(size: " + std::string(share) + "em, $";
      } else if (const std::optional<Argument> color = argument_at(text, from)) {
        if (const std::optional<std::string> c = typst_color(color->text)) opening = "#text(fill: " + *c + ", $";
        from = color->end;
      }
      if (!opening) {
        out.push_back(text[at++]);
        continue;
      }
      const std::size_t end = rest_of_group(from);
      const std::string rest = depth < 8 ? convert_colors_and_sizes(text.substr(from, end - from), code, pool, unknown, depth + 1,
                                                                    size ? size->size : current)
                                         : std::string(text.substr(from, end - from));
      append_apart(out, frame(*opening, rest));
      at = end;
      continue;
    }
    const bool textcolor = command_at(text, at, "\\textcolor");
    const bool colorbox = command_at(text, at, "\\colorbox");
    const bool fcolorbox = command_at(text, at, "\\fcolorbox");
    if (!textcolor && !colorbox && !fcolorbox) {
      out.push_back(text[at++]);
      continue;
    }
    std::size_t next = at + (textcolor ? 10 : colorbox ? 9 : 10);
    const std::optional<Argument> frame_color = fcolorbox ? argument_at(text, next) : std::nullopt;
    if (fcolorbox && frame_color) next = frame_color->end;
    const std::optional<Argument> color = !fcolorbox || frame_color ? argument_at(text, next) : std::nullopt;
    const std::optional<Argument> body = color ? argument_at(text, color->end) : std::nullopt;
    const std::optional<std::string> fill = color ? typst_color(color->text) : std::nullopt;
    const std::optional<std::string> stroke = frame_color ? typst_color(frame_color->text) : std::nullopt;
    if (!body || !fill || (fcolorbox && !stroke)) {
      out.push_back(text[at++]);
      continue;
    }
    std::string piece;
    if (textcolor) {
      const std::string inner =
          depth < 8 ? convert_colors_and_sizes(body->text, code, pool, unknown, depth + 1, current) : std::string(body->text);
      piece = frame("#text(fill: " + *fill + ", $", inner);
    } else {
      // The box's argument is text, as LaTeX sets it.
      std::string opening = "#box(fill: " + *fill + ", inset: (x: 0.25em, y: 0.3em), ";
      if (stroke) opening += "stroke: 0.5pt + " + *stroke + ", ";
      piece = frame(opening + "$", pool.add(latex_text(body->text, unknown)));
    }
    append_apart(out, piece, text.substr(body->end));
    at = body->end;
  }
  return out;
}

// A style command sets the rest of its group: \displaystyle as display(…), and so on. Nested
// styles stop at a depth where one more makes no difference.
std::string convert_styles(std::string_view text, int depth = 0) {
  struct Style {
    std::string_view command;
    std::string_view name;
  };
  // The old font switches too, as their commands set their argument (\bf as \mathbf).
  static constexpr Style kStyles[] = {{"\\displaystyle", "display"}, {"\\textstyle", "inline"},
                                      {"\\scriptstyle", "script"},   {"\\scriptscriptstyle", "sscript"},
                                      {"\\bf", "upright(bold"},       {"\\it", "italic"},
                                      {"\\rm", "upright"},            {"\\sf", "upright(sans"},
                                      {"\\tt", "mono"},               {"\\cal", "cal"}};
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const Style* style = nullptr;
    if (text[at] == '\\') {
      for (const Style& s : kStyles) {
        if (command_at(text, at, s.command)) style = &s;
      }
    }
    if (!style) {
      out.push_back(text[at++]);
      continue;
    }
    // The rest of the group: up to the brace that closes the group the command stands in.
    const std::size_t from = at + style->command.size();
    std::size_t end = from;
    int open = 0;
    while (end < text.size() && !(text[end] == '}' && open == 0)) {
      if (text[end] == '{') ++open;
      if (text[end] == '}') --open;
      ++end;
    }
    const std::string rest = depth < 8 ? convert_styles(text.substr(from, end - from), depth + 1)
                                       : std::string(text.substr(from, end - from));
    const std::string closes(1 + std::count(style->name.begin(), style->name.end(), '('), ')');
    append_apart(out, std::string(kCall) + std::string(style->name) + "(" + as_argument(rest) + closes);
    at = end;
  }
  return out;
}

std::string convert_roots(std::string_view text) {
  static constexpr std::string_view kSqrt = "\\sqrt";
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t hit = text.find(kSqrt, at);
    if (hit == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, hit - at));
    at = hit;
    if (!command_at(text, at, kSqrt)) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t next = at + kSqrt.size();
    if (next < text.size() && text[next] == '[') {
      // A root index: [n] and then the radicand, braced or one token.
      const std::size_t bracket_end = group_end(text, next);
      const std::optional<Argument> radicand =
          bracket_end == std::string_view::npos ? std::nullopt : argument_at(text, bracket_end + 1);
      if (radicand) {
        const std::string index = as_argument(convert_roots(text.substr(next + 1, bracket_end - next - 1)));
        append_apart(out, std::string(kCall) + "root(" + index + ", " + as_argument(convert_roots(radicand->text)) + ")");
        at = radicand->end;
        continue;
      }
      out.push_back(text[at++]);
      continue;
    }
    const std::optional<Argument> radicand = argument_at(text, next);
    if (!radicand) {
      out.append(kSqrt);  // left for the uncovered-command step, as a bare function must not stand
      at = next;
      continue;
    }
    append_apart(out, std::string(kCall) + "sqrt(" + as_argument(convert_roots(radicand->text)) + ")");
    at = radicand->end;
  }
  return out;
}

// \limits and \nolimits set the scripts of the operator before them: limits(…) above and below,
// scripts(…) beside. The operator is a command word, a call, a group or one character; the last
// of several such words wins.
std::string attach_limits(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const bool limits = command_at(text, at, "\\limits");
    if (!limits && !command_at(text, at, "\\nolimits")) {
      out.push_back(text[at++]);
      continue;
    }
    at += limits ? 7 : 9;
    std::size_t end = out.size();
    while (end > 0 && is_ascii_space(out[end - 1])) --end;
    std::size_t start = end;
    if (start > 0 && (out[start - 1] == ')' || out[start - 1] == '}')) {
      // A call or a group: back to its opening bracket, then the call's name.
      const char closing = out[start - 1];
      const char opening = closing == ')' ? '(' : '{';
      int depth = 0;
      while (start > 0) {
        --start;
        if (out[start] == closing) ++depth;
        if (out[start] == opening && --depth == 0) break;
      }
      if (depth != 0) start = end - 1;
      while (start > 0 && (is_ascii_letter(out[start - 1]) || out[start - 1] == '.')) --start;
      if (start > 0 && out[start - 1] == '\\') --start;
    } else {
      while (start > 0 && is_ascii_letter(out[start - 1])) --start;
      if (start > 0 && out[start - 1] == '\\') {
        --start;
      } else if (start == end && end > 0) {
        // One character, a whole UTF-8 one.
        --start;
        while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
      }
    }
    if (start == end) continue;
    std::string operand = out.substr(start, end - start);
    for (std::string_view wrapper : {std::string_view("limits("), std::string_view("scripts(")}) {
      if (operand.starts_with(wrapper) && operand.ends_with(')'))
        operand = operand.substr(wrapper.size(), operand.size() - wrapper.size() - 1);
    }
    out.resize(start);
    append_apart(out, (limits ? "limits(" : "scripts(") + as_argument(operand) + ")", text.substr(at));
  }
  return out;
}

// The delimiter after \left or \right at `at` (white space before it skipped): a command word,
// a backslash with one character, or one character; empty for "." (no delimiter). Where the text
// goes on after it.
std::pair<std::string_view, std::size_t> delimiter_at(std::string_view text, std::size_t at) {
  at = skip_ascii_space(text, at);
  if (at >= text.size()) return {{}, at};
  if (text[at] == '.') return {{}, at + 1};
  if (text[at] == '{') return {{}, at};
  if (text[at] != '\\') {
    std::size_t end = at;
    tessomar_common::utf8::next(text, end);
    return {text.substr(at, end - at), end};
  }
  const std::optional<Argument> token = argument_at(text, at);
  if (!token) return {{}, at};
  // Written as the symbol, so that no bare pair of double bars is taken for a norm.
  if (token->text == "\\|") return {"bar.v.double", token->end};
  return {token->text, token->end};
}

// \big( and its kin set the delimiter after them at a fixed size, as LaTeX's math fonts have it:
// lr(X, size: …) scales a lone delimiter, opening, closing or middle alike.
std::string convert_delimiter_sizes(std::string_view text) {
  struct Size {
    std::string_view command;
    std::string_view size;
  };
  // LaTeX's sizes (1.2em to 3em), each a tenth of an em more for the shortfall Typst allows a
  // delimiter, which would otherwise leave \big( at the normal size.
  static constexpr Size kSizes[] = {{"\\big", "1.3em"}, {"\\Big", "1.9em"}, {"\\bigg", "2.5em"}, {"\\Bigg", "3.1em"}};
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const Size* size = nullptr;
    std::size_t after = at;
    if (text[at] == '\\') {
      for (const Size& s : kSizes) {
        for (std::string_view side : {"", "l", "r", "m"}) {
          if (command_at(text, at, std::string(s.command) + std::string(side))) {
            size = &s;
            after = at + s.command.size() + side.size();
          }
        }
      }
    }
    if (!size) {
      out.push_back(text[at++]);
      continue;
    }
    const auto [delimiter, end] = delimiter_at(text, after);
    at = end;
    if (delimiter.empty()) append_apart(out, "", text.substr(at));
    else
      append_apart(out, std::string(kCall) + "lr(" + as_argument(delimiter) + ", size: #" + std::string(size->size) + ")");
  }
  return out;
}

// \middle X becomes mid(X): the delimiter scaled to the pair of \left and \right around it.
std::string convert_middles(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!command_at(text, at, "\\middle")) {
      out.push_back(text[at++]);
      continue;
    }
    const auto [delimiter, after] = delimiter_at(text, at + 7);
    at = after;
    if (delimiter.empty()) append_apart(out, "", text.substr(at));
    else append_apart(out, std::string(kCall) + "mid(" + as_argument(delimiter) + ")");
  }
  return out;
}

// A double bar as LaTeX writes one: \| (either side), \Vert (either side), \lVert, \rVert.
enum class Bar : std::uint8_t { none, either, opening, closing };

Bar bar_at(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "\\|") == 0) return Bar::either;
  if (command_at(text, at, "\\Vert")) return Bar::either;
  if (command_at(text, at, "\\lVert")) return Bar::opening;
  if (command_at(text, at, "\\rVert")) return Bar::closing;
  return Bar::none;
}

// Double bars around a term are its norm, norm(x), which Typst spaces as a pair of fences where
// the lone symbol is spaced as a relation. A bar pairs with the next one in the same group and the
// same cell or row; a bar left alone stays the symbol. Norms nest in brackets ("\|(\|x\|)\|").
std::string convert_norms(std::string_view text, std::size_t nesting = 0) {
  struct Bars {
    std::size_t open;        // where the opening bar stands
    std::size_t body;        // where the term starts
    int depth;
    std::size_t close = 0;   // where the closing bar stands
    std::size_t end = 0;     // where the text goes on after it
  };
  std::vector<Bars> norms;
  std::vector<Bars> open;
  auto close_group = [&open](int depth) {
    while (!open.empty() && open.back().depth == depth) open.pop_back();
  };
  int depth = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const Bar bar = c == '\\' ? bar_at(text, at) : Bar::none;
    if (bar != Bar::none) {
      std::size_t end = at + 1;
      while (end < text.size() && is_ascii_letter(text[end])) ++end;
      if (end == at + 1) ++end;
      // Two bars with nothing between them are two bars, not the norm of nothing.
      const bool empty =
          !open.empty() && tessomar_common::utf8::trim(text.substr(open.back().body, at - open.back().body)).empty();
      if (bar != Bar::opening && !open.empty() && open.back().depth == depth && !empty) {
        Bars pair = open.back();
        open.pop_back();
        pair.close = at;
        pair.end = end;
        norms.push_back(pair);
      } else if (bar != Bar::closing) {
        open.push_back({at, end, depth});
      }
      at = end;
      continue;
    }
    if (c == '\\') {
      if (at + 1 < text.size() && text[at + 1] == '\\') close_group(depth);  // a row ends
      at += 2;  // an escaped character, or the first letter of a command word
      continue;
    }
    if (c == ',' || c == ';' || c == '&') close_group(depth);
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') close_group(depth--);
    ++at;
  }
  // The outermost pairs, in order; those inside them are their terms' own.
  std::sort(norms.begin(), norms.end(), [](const Bars& a, const Bars& b) { return a.open < b.open; });
  std::string out;
  std::size_t at = 0;
  for (const Bars& n : norms) {
    if (n.open < at) continue;
    out.append(text.substr(at, n.open - at));
    const std::string_view term = text.substr(n.body, n.close - n.body);
    const std::string inner = nesting < kMaxNesting ? convert_norms(term, nesting + 1) : std::string(term);
    append_apart(out, std::string(kCall) + "norm(" + as_argument(inner) + ")", text.substr(n.end));
    at = n.end;
  }
  out.append(text.substr(at));
  return out;
}

// \left X … \right Y becomes lr(X … Y), which scales its delimiters to what they hold as LaTeX's
// pair does; "." is no delimiter. A \left or \right without its partner goes and leaves its
// delimiter, as do pairs nested deeper than the rewrites after them recurse.
std::string convert_delimiter_pairs(std::string_view text) {
  struct Sizing {
    std::size_t at;
    bool left;
    std::size_t partner = std::string_view::npos;
  };
  std::vector<Sizing> sizing;
  std::vector<std::size_t> unmatched;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
    const bool left = command_at(text, at, "\\left");
    if (left || command_at(text, at, "\\right")) {
      sizing.push_back({at, left});
      if (left) {
        unmatched.push_back(sizing.size() - 1);
      } else if (!unmatched.empty()) {
        sizing.back().partner = unmatched.back();
        sizing[unmatched.back()].partner = sizing.size() - 1;
        unmatched.pop_back();
      }
    } else if (at + 1 < text.size() && text[at + 1] == '\\') {
      ++at;
    }
  }
  std::string out;
  std::vector<std::pair<std::size_t, std::size_t>> open;  // (the \left, where its body starts in `out`)
  std::size_t at = 0;
  for (std::size_t i = 0; i < sizing.size(); ++i) {
    const Sizing& s = sizing[i];
    out.append(text.substr(at, s.at - at));
    const auto [delimiter, after] = delimiter_at(text, s.at + (s.left ? 5 : 6));
    at = after;
    const std::string_view rest =
        text.substr(at, i + 1 < sizing.size() ? sizing[i + 1].at - at : std::string_view::npos);
    if (s.left && s.partner != std::string_view::npos && open.size() < kMaxNesting) {
      append_apart(out, std::string(kCall) + "lr(");
      open.emplace_back(i, out.size());
      append_apart(out, delimiter, rest);
    } else if (!s.left && !open.empty() && open.back().first == s.partner) {
      append_apart(out, delimiter);
      const std::string body = as_argument(std::string_view(out).substr(open.back().second));
      out.resize(open.back().second);
      out += body;
      out += ")";
      open.pop_back();
      append_apart(out, "", rest);
    } else {
      append_apart(out, delimiter, rest);
    }
  }
  out.append(text.substr(at));
  return out;
}

// Every command word of the symbol table becomes its Typst text; a command word is a backslash and
// the whole run of letters after it, so a longer command is never cut into a shorter one.
std::string replace_symbols(std::string_view text) {
  static const std::unordered_map<std::string_view, std::string_view> table = [] {
    std::unordered_map<std::string_view, std::string_view> map;
    for (const SymbolEntry& e : command_table()) map.emplace(e.command, e.typst);
    return map;
  }();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t slash = text.find('\\', at);
    if (slash == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, slash - at));
    std::size_t end = slash + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    if (end == slash + 1) {
      // "\\" and the escapes of single characters stand as they are.
      out.append(text.substr(slash, std::min<std::size_t>(2, text.size() - slash)));
      at = slash + 2;
      continue;
    }
    if (text.substr(slash, end - slash) == "\\not") {
      // The relation after it, negated: one character or a command word.
      const std::size_t relation = skip_ascii_space(text, end);
      std::size_t relation_end = relation + 1;
      if (relation < text.size() && text[relation] == '\\') {
        while (relation_end < text.size() && is_ascii_letter(text[relation_end])) ++relation_end;
      }
      if (relation < text.size()) {
        if (const auto negation = negated(text.substr(relation, relation_end - relation))) {
          append_apart(out, *negation, text.substr(relation_end));
          at = relation_end;
          continue;
        }
      }
    }
    const auto found = table.find(text.substr(slash, end - slash));
    if (found != table.end()) append_apart(out, found->second, text.substr(end));
    else out.append(text.substr(slash, end - slash));
    at = end;
  }
  return out;
}

std::string spacing_commands(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '~') {
      // LaTeX's tie is a space; Typst's "~" would be the tilde operator.
      out += " space ";
      ++at;
      continue;
    }
    if (text[at] != '\\' || at + 1 >= text.size()) {
      out.push_back(text[at++]);
      continue;
    }
    if (is_ascii_space(text[at + 1])) {
      out += " space ";  // a control space
      at += 2;
      continue;
    }
    switch (text[at + 1]) {
      case '\\': out += " \\ "; break;
      case ',': out += " thin "; break;
      case ';': out += " thick "; break;
      case ':':
      case '>': out += " med "; break;
      case '!': append_apart(out, "", text.substr(at + 2)); break;
      case '|': out += " bar.v.double "; break;
      case '~': out += "\\~"; break;
      default: out.push_back(text[at++]); continue;
    }
    at += 2;
  }
  return out;
}

// The calls' marks taken out, each call kept apart from what stood before it.
std::string without_call_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (std::size_t mark = text.find(kCall); mark != std::string_view::npos; mark = text.find(kCall, at)) {
    out.append(text.substr(at, mark - at));
    at = mark + kCall.size();
    append_apart(out, "", text.substr(at));
  }
  out.append(text.substr(at));
  return out;
}

// A script with nothing to hold ("x^" at the end, "^" before a call's closing or its next argument)
// is an error in TeX and would stop Typst's whole document.
bool dangling_script(std::string_view text) {
  bool in_literal = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"' && !(in_literal && quote_escaped(text, at))) in_literal = !in_literal;
    if (in_literal || (c != '^' && c != '_') || escaped(text, at)) continue;
    const std::size_t next = skip_ascii_space(text, at + 1);
    if (next >= text.size() || std::string_view("^_,;)").find(text[next]) != std::string_view::npos) return true;
  }
  return false;
}

// The numbers of numbered rows: the document's equation counter, stepped and shown as LaTeX
// shows it, "(1)".
std::string with_equation_numbers(std::string_view text) {
  if (text.find(kEquationNumber) == std::string_view::npos) return std::string(text);
  static constexpr std::string_view kNumber =
      "#counter(math.equation).step()#context counter(math.equation).display(\"(1)\")";
  std::string out;
  std::size_t at = 0;
  for (std::size_t mark = text.find(kEquationNumber); mark != std::string_view::npos;
       mark = text.find(kEquationNumber, at)) {
    out.append(text.substr(at, mark - at));
    out += kNumber;
    at = mark + kEquationNumber.size();
  }
  out.append(text.substr(at));
  return out;
}

// The first backslash followed by a letter names a command nothing above converted. Looking past
// backslashes that escape a character ("\{", "\|") keeps such a command from reaching Typst, where
// it would stop the whole document.
std::optional<std::string> uncovered_command(std::string_view text) {
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    if (end > at + 1) return std::string(text.substr(at, end - at));
    if (at + 1 < text.size() && text[at + 1] == '\\') ++at;
  }
  return std::nullopt;
}

// The words of the calls the conversion writes itself: argument names ("delim:", "limits:") and
// values ("#none", "#true").
bool names_an_argument(std::string_view run, std::string_view text, std::size_t start, std::size_t end) {
  static constexpr std::string_view kNames[] = {"delim", "reverse", "limits", "size", "augment", "align",
                                                "hline", "vline", "tl", "bl", "tr", "br",
                                                "inverted", "cross"};
  if (std::find(std::begin(kNames), std::end(kNames), run) != std::end(kNames)) return end < text.size() && text[end] == ':';
  if (run == "none" || run == "true" || run == "left" || run == "right") return start > 0 && text[start - 1] == '#';
  return false;
}

// Letter runs: names Typst knows stay whole, every other run is cut into known words and single
// letters, so that Typst sees variables it can typeset. Text inside string literals is untouched.
std::string split_letter_runs(std::string_view text) {
  const std::size_t longest = longest_known_word();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  bool in_literal = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      if (!(in_literal && quote_escaped(text, at))) in_literal = !in_literal;
      out.push_back(c);
      ++at;
      continue;
    }
    if (in_literal || !(is_ascii_letter(c) || is_ascii_digit(c))) {
      out.push_back(c);
      ++at;
      continue;
    }
    if (is_ascii_digit(c)) {
      const std::size_t start = at;
      while (at < text.size() && (is_ascii_digit(text[at]) || text[at] == '.')) ++at;
      // A length of the conversion's own code ("#1.2em") keeps its unit.
      if (start > 0 && text[start - 1] == '#') {
        while (at < text.size() && is_ascii_letter(text[at])) ++at;
        out.append(text.substr(start, at - start));
        continue;
      }
      out.append(text.substr(start, at - start));
      if (at < text.size() && is_ascii_letter(text[at])) out.push_back(' ');
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && is_ascii_letter(text[at])) ++at;
    const std::string_view run = text.substr(start, at - start);
    if (const std::size_t path = symbol_path_length(text.substr(start)); path > 0) {
      out.append(text.substr(start, path));
      at = start + path;
    } else if (run.size() == 1 || is_known_word(run) || names_an_argument(run, text, start, at) ||
               (is_call_name(run) && at < text.size() && text[at] == '(')) {
      out.append(run);
    } else {
      std::size_t piece = 0;
      bool first = true;
      while (piece < run.size()) {
        std::size_t take = 1;
        for (std::size_t len = std::min(run.size() - piece, longest); len >= 2; --len) {
          if (is_known_word(run.substr(piece, len))) {
            take = len;
            break;
          }
        }
        if (!first) out.push_back(' ');
        first = false;
        out.append(run.substr(piece, take));
        piece += take;
      }
    }
    if (at < text.size() && is_ascii_digit(text[at])) out.push_back(' ');
  }
  return out;
}

// The last word on what Typst's math reads differently from LaTeX, outside string literals: a
// slash is a fraction in Typst ("a/b" stacked) and a plain slash in LaTeX, and LaTeX's braces
// only group (a group left standing, "{a}^2", would show its braces; an empty one is a base of
// nothing).
std::string as_latex_means(std::string_view text) {
  return outside_literals(text, [](std::string_view part) {
    std::string out;
    out.reserve(part.size() + part.size() / 8);
    for (std::size_t i = 0; i < part.size(); ++i) {
      const char c = part[i];
      const bool escaped = quote_escaped(part, i);
      if (c == '/' && !escaped) {
        out += "\\/";
      } else if (c == '{' && !escaped && i + 1 < part.size() && part[i + 1] == '}') {
        out += "\"\"";
        ++i;
      } else if ((c == '{' || c == '}') && !escaped) {
        append_apart(out, "", part.substr(i + 1));  // {x}in is x and in, not xi and n
      } else {
        out.push_back(c);
      }
    }
    return out;
  });
}

// The deepest nesting of braces and brackets; the rewrites that nest recurse this deep.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  for (char c : text) {
    if (c == '{' || c == '[') deepest = std::max(deepest, ++depth);
    if ((c == '}' || c == ']') && depth > 0) --depth;
  }
  return deepest;
}

// The author's characters of the marks' range become U+FFFD, so that every mark is ours.
std::string without_marks(std::string_view text) {
  if (text.find("\xEE\x80") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = tessomar_common::utf8::next(text, at);
    if (c >= kFirstMark && c <= kLastMark) out += "\uFFFD";
    else out.append(text.substr(start, at - start));
  }
  return out;
}

// Cheap looks ahead of the three patterns, so that a formula none of them can match skips them.
// A byte above 0x7F may be part of a Unicode white space or digit, which the patterns take too.
bool wide(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool may_hold_spaced_command(std::string_view text) {
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    if (end > at + 1 && end < text.size() && (is_ascii_space(text[end]) || text[end] == '\v' || wide(text[end]))) return true;
  }
  return false;
}

bool may_hold_scientific_number(std::string_view text) {
  for (std::size_t at = text.find_first_of("eE"); at != std::string_view::npos; at = text.find_first_of("eE", at + 1)) {
    if (at == 0 || at + 1 >= text.size() || !(is_ascii_digit(text[at - 1]) || wide(text[at - 1]))) continue;
    const std::size_t exp = text[at + 1] == '+' || text[at + 1] == '-' ? at + 2 : at + 1;
    if (exp < text.size() && (is_ascii_digit(text[exp]) || wide(text[exp]))) return true;
  }
  return false;
}

bool may_hold_spaced_script(std::string_view text) {
  for (std::size_t at = text.find_first_of("^_"); at != std::string_view::npos; at = text.find_first_of("^_", at + 1)) {
    if (at > 0 && (is_ascii_space(text[at - 1]) || text[at - 1] == '\v' || wide(text[at - 1]))) return true;
  }
  return false;
}

// The code the conversion held out (its marks' numbers index `code`) written back.
std::string with_code(std::string_view text, const std::vector<std::string>& code) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t open = text.find(kCodeOpen); open != std::string_view::npos; open = text.find(kCodeOpen, at)) {
    const std::size_t close = text.find(kCodeClose, open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    std::size_t n = code.size();
    const std::string_view number = text.substr(open + kCodeOpen.size(), close - open - kCodeOpen.size());
    std::from_chars(number.data(), number.data() + number.size(), n);
    if (n < code.size()) out += code[n];
    at = close + kCodeClose.size();
  }
  out.append(text.substr(at));
  return out;
}

// The marks `open` and `close` as the code `before` and `kWrappedEnd` around the formula between
// them: a call holding that formula; held code straight after `open` is the call's opening in the
// place of `before`. Marks without their partners (a rewrite dropped one) go, with that code.
std::string wrapped(std::string_view text, std::string_view open, std::string_view close, std::string_view before) {
  auto count = [&text](std::string_view mark) {
    std::size_t n = 0;
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) ++n;
    return n;
  };
  const bool paired = count(open) == count(close);
  std::string out;
  std::size_t at = 0;
  int depth = 0;
  while (at < text.size()) {
    if (text.compare(at, open.size(), open) == 0) {
      at += open.size();
      const bool opening_code = text.compare(at, kCodeOpen.size(), kCodeOpen) == 0;
      const std::size_t code_end = opening_code ? text.find(kCodeClose, at) : at;
      const std::size_t after = code_end == std::string_view::npos ? text.size() : opening_code ? code_end + kCodeClose.size() : at;
      if (paired) {
        if (opening_code) out.append(text.substr(at, after - at));
        else out += before;
        // A script opening the formula inside has an empty base, as at the start of a formula.
        const std::size_t first = text.find_first_not_of(' ', after);
        if (first != std::string_view::npos && (text[first] == '_' || text[first] == '^')) out += "\"\"";
      }
      at = after;
      ++depth;
    } else if (text.compare(at, close.size(), close) == 0) {
      if (paired && depth > 0) out += kWrappedEnd;
      --depth;
      at += close.size();
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}

}  // namespace

std::string convert_two_arg_cmd(std::string_view text, std::string_view command, std::string_view name,
                                std::string_view style) {
  return rewrite_two_args(text, command, [name, style](std::string& out, std::string_view first,
                                                       std::string_view second) {
    out += kCall;
    if (!style.empty()) out += std::string(style) + "(";
    out += name;
    out += "(";
    out += as_argument(first);
    out += ", ";
    out += as_argument(second);
    out += ")";
    if (!style.empty()) out += ")";
  });
}

std::string convert_one_arg_cmd(std::string_view text, std::string_view command, std::string_view name, bool upright) {
  return each_command(text, command, [&](std::string& out, std::size_t at) -> std::optional<std::size_t> {
    const std::size_t next = at + command.size();
    const std::optional<Argument> argument = argument_at(text, next);
    if (!argument) {
      // Without its argument the command is left for the uncovered-command step: a bare Typst
      // function inside a call's argument would stop the whole document.
      out.append(command);
      return next;
    }
    std::string piece(kCall);
    if (upright) piece += "upright(";
    piece += name;
    piece += "(";
    piece += as_argument(convert_one_arg_cmd(argument->text, command, name, upright));
    piece += upright ? "))" : ")";
    append_apart(out, piece);
    return argument->end;
  });
}

std::string convert_sub_sup_groups(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if ((c != '^' && c != '_') || at + 1 == text.size()) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t open = skip_ascii_space(text, at + 1);
    if (open < text.size() && text[open] == '{') {
      const std::size_t close = group_end(text, open);
      if (close != std::string_view::npos) {
        out.push_back(c);
        out += "(";
        out += convert_sub_sup_groups(text.substr(open + 1, close - open - 1));
        out += ")";
        at = close + 1;
        continue;
      }
    }
    out.push_back(c);
    ++at;
  }
  return out;
}

std::string convert_scientific_notation(std::string_view text) {
  return outside_literals(text, [](std::string_view part) {
    return scientific_pattern().replace_all(part, [](std::string_view s, const PCRE2_SIZE* g) {
      const std::string num(group(s, g, 1));
      const std::string exp(group(s, g, 3));
      if (group(s, g, 2) == "-") return num + " times 10^(-" + exp + ")";
      return num + " times 10^" + exp;
    });
  });
}

std::string normalize_subsup_spacing(std::string_view text) {
  return outside_literals(text, [](std::string_view part) {
    return script_spacing_pattern().replace_all(
        part, [](std::string_view s, const PCRE2_SIZE* g) { return std::string(group(s, g, 1)); });
  });
}

Result<std::string> latex_to_typst_math(std::string_view tex) {
  const std::string_view trimmed = tessomar_common::utf8::trim(tex);
  if (trimmed.empty()) return Error::msg("空公式");
  if (trimmed.find("\\newcommand") != std::string_view::npos || trimmed.find("\\def ") != std::string_view::npos)
    return Error::msg("不支持自定义命令（\\newcommand / \\def）");
  if (nesting_depth(trimmed) > kMaxNesting) return Error::msg("公式嵌套太深");
  std::string text = without_marks(trimmed);
  if (may_hold_spaced_command(text)) {
    text = spaced_command_pattern().replace_all(text, [](std::string_view s, const PCRE2_SIZE* g) {
      std::string command(1, '\\');
      command += group(s, g, 1);
      command += '{';
      return command;
    });
  }
  text = letters_apart(text);
  if (text.find("\\over") != std::string::npos || text.find("\\choose") != std::string::npos ||
      text.find("\\atop") != std::string::npos || text.find("\\brac") != std::string::npos)
    text = convert_infix_fractions(text);
  if (text.find("\\begin{") != std::string::npos) {
    auto rewritten = rewrite_environments(text);
    if (!rewritten) return std::move(rewritten).error();
    text = std::move(*rewritten);
  }
  // Each rewrite runs only where its command occurs: most formulas are short and use few of them.
  // The command words of the formula, taken once: the rewrites below only ever remove commands.
  std::unordered_set<std::string> words;
  for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    if (end > at + 1) words.emplace(text, at, end - at);
  }
  auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
  auto uses = [&words](std::string_view command) { return words.contains(std::string(command)); };
  // A command the text of \text, \tag and their kin cannot show, named in the refusal.
  std::string unknown_in_text;
  std::optional<std::string> tag;
  if (has("\\tag") || has("\\label") || has("\\no")) text = take_numbering(text, tag, unknown_in_text);
  std::vector<std::string> code;
  if (uses("\\sideset") || uses("\\prescript")) text = convert_corner_scripts(text);
  // The author's text in \text and \operatorname becomes string literals that the rewrites after
  // them must not touch: they wait in the pool behind a mark until the letter runs.
  LiteralPool pool;
  if (has("\\text") || has("\\mbox")) {
    // Outermost first: a font command inside another's text is part of that text.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
      const TextFont* font = nullptr;
      if (text[at] == '\\') {
        for (const TextFont& f : kTextFonts) {
          if (command_at(text, at, f.command)) font = &f;
        }
      }
      const std::size_t open = font ? at + font->command.size() : at;
      const std::size_t close = font && open < text.size() && text[open] == '{' ? group_end(text, open) : std::string::npos;
      if (close == std::string::npos) {
        out.push_back(text[at++]);
        continue;
      }
      const std::string literal = pool.add(latex_text(std::string_view(text).substr(open + 1, close - open - 1), unknown_in_text));
      at = close + 1;
      append_apart(out, font->call.empty() ? literal : std::string(kCall) + std::string(font->call) + "(" + literal + ")",
                   std::string_view(text).substr(at));
    }
    text = std::move(out);
  }
  if (uses("\\fbox")) {
    text = rewrite_braced(text, "\\fbox", [&](std::string& out, std::string_view inner) {
      out += std::string(kFrameOpen) + pool.add(latex_text(inner, unknown_in_text)) + std::string(kFrameClose);
    });
  }
  if (uses("\\url")) {
    text = rewrite_braced(text, "\\url", [&](std::string& out, std::string_view inner) { out += pool.add(inner); });
  }
  // A reference is shown as the name it refers to: the formula knows no other equation's number.
  for (std::string_view reference : {std::string_view("\\eqref"), std::string_view("\\ref")}) {
    if (!uses(reference)) continue;
    text = rewrite_braced(text, reference, [&](std::string& out, std::string_view inner) {
      const std::string name = latex_text(inner, unknown_in_text);
      out += pool.add(reference == "\\eqref" ? "(" + name + ")" : name);
    });
  }
  // An operator name is upright text with an operator's spacing; the starred form takes limits.
  if (has("\\operatorname")) {
    text = rewrite_braced(text, "\\operatorname*", [&](std::string& out, std::string_view inner) {
      out += std::string(kCall) + "op(" + pool.add(latex_text(inner, unknown_in_text)) + ", limits: #true)";
    });
    text = rewrite_braced(text, "\\operatorname", [&](std::string& out, std::string_view inner) {
      out += std::string(kCall) + "op(" + pool.add(latex_text(inner, unknown_in_text)) + ")";
    });
  }
  // Colours and sizes before the styles, which take what follows them in their group whole.
  if (has("color") || has("size") || has("tiny") || has("small") || has("arge") || has("LARGE") || has("uge"))
    text = convert_colors_and_sizes(text, code, pool, unknown_in_text);
  // Spaces of a length, once the author's text is out of reach: there they are text's spaces.
  if (has("space") || has("skip") || has("kern") || has("\\hspace") || has("\\!")) text = convert_spaces(text, code);
  if (has("style") || uses("\\bf") || uses("\\it") || uses("\\rm") || uses("\\sf") || uses("\\tt") || uses("\\cal"))
    text = convert_styles(text);
  // \dfrac and \tfrac set their parts as in a display and as in a line of text, whichever the
  // formula is.
  struct TwoArgs {
    std::string_view command, name, style;
  };
  static constexpr TwoArgs kFractions[] = {{"\\frac", "frac", ""},
                                           {"\\dfrac", "frac", "display"},
                                           {"\\tfrac", "frac", "inline"},
                                           {"\\cfrac", "frac", ""}};
  static constexpr TwoArgs kBinomials[] = {{"\\binom", "binom", ""},
                                           {"\\dbinom", "binom", "display"},
                                           {"\\tbinom", "binom", "inline"}};
  for (const TwoArgs& f : kFractions) {
    if (uses(f.command)) text = convert_two_arg_cmd(text, f.command, f.name, f.style);
  }
  if (uses("\\sqrt")) text = convert_roots(text);
  for (const OneArgCommand& c : one_arg_commands()) {
    if (uses(c.command)) text = convert_one_arg_cmd(text, c.command, c.name, c.upright);
  }
  // An operator of the author's: upright or not as written, with limits in a display.
  if (uses("\\mathop")) {
    text = rewrite_one_arg(text, "\\mathop", [](std::string& out, std::string_view inner) {
      out += std::string(kCall) + "op(" + as_argument(inner) + ", limits: #true)";
    });
  }
  // What only moves its argument (an overlap, a smash, a centring) shows the argument.
  for (std::string_view command : {std::string_view("\\smash"), std::string_view("\\mathllap"), std::string_view("\\mathrlap"),
                                   std::string_view("\\mathclap"), std::string_view("\\vcenter")}) {
    if (!uses(command)) continue;
    text = each_command(text, command, [&](std::string& out, std::size_t at) -> std::optional<std::size_t> {
      std::size_t next = at + command.size();
      if (next < text.size() && text[next] == '[') {
        const std::size_t close = group_end(text, next);
        if (close == std::string::npos) return std::nullopt;
        next = close + 1;
      }
      const std::optional<Argument> argument = argument_at(text, next);
      if (!argument) return std::nullopt;
      append_apart(out, "{" + std::string(argument->text) + "}", text.substr(argument->end));
      return argument->end;
    });
  }
  // Bras and kets: the angle and the bar around their argument.
  struct Around {
    std::string_view command, before, after;
  };
  static constexpr Around kAround[] = {{"\\bra", "chevron.l ", " bar.v"},          {"\\ket", "bar.v ", " chevron.r"},
                                       {"\\braket", "chevron.l ", " chevron.r"},   {"\\Bra", "lr(chevron.l ", " bar.v)"},
                                       {"\\Ket", "lr(bar.v ", " chevron.r)"},      {"\\pod", " quad (", ")"},
                                       {"\\bcancel", "cancel(", ", inverted: #true)"}, {"\\xcancel", "cancel(", ", cross: #true)"}};
  for (const Around& a : kAround) {
    if (!uses(a.command)) continue;
    text = rewrite_one_arg(text, a.command, [&a](std::string& out, std::string_view inner) {
      out += std::string(kCall) + std::string(a.before) + (a.before.ends_with('(') ? as_argument(inner) : std::string(inner)) +
             std::string(a.after);
    });
  }
  // The class a command gives its argument: how Typst spaces it.
  struct Class {
    std::string_view command, name;
  };
  static constexpr Class kClasses[] = {{"\\mathbin", "binary"},    {"\\mathrel", "relation"}, {"\\mathopen", "opening"},
                                       {"\\mathclose", "closing"}, {"\\mathpunct", "punctuation"},
                                       {"\\mathord", "normal"},    {"\\mathinner", "normal"}};
  for (const Class& c : kClasses) {
    if (!uses(c.command)) continue;
    text = rewrite_one_arg(text, c.command, [&c](std::string& out, std::string_view inner) {
      out += std::string(kCall) + "class(\"" + std::string(c.name) + "\", " + as_argument(inner) + ")";
    });
  }
  if (uses("\\pmod")) {
    text = rewrite_one_arg(text, "\\pmod", [](std::string& out, std::string_view inner) {
      out += " quad (mod " + as_argument(inner) + ")";
    });
  }
  // The rows of \substack are the rows of the script it stands in.
  if (uses("\\substack")) {
    text = rewrite_braced(text, "\\substack", [](std::string& out, std::string_view inner) { out += inner; });
  }
  struct Brace {
    std::string_view command, name;
    char side;
  };
  static constexpr Brace kBraces[] = {{"\\overbrace", "overbrace", '^'},
                                      {"\\underbrace", "underbrace", '_'},
                                      {"\\overbracket", "overbracket", '^'},
                                      {"\\underbracket", "underbracket", '_'}};
  for (const Brace& b : kBraces) {
    if (uses(b.command)) text = convert_brace_notes(text, b.command, b.name, b.side);
  }
  if (has("\\x")) text = convert_extensible_arrows(text);
  if (has("\\boxed")) text = framed(text);
  // What a phantom holds takes its room and shows nothing.
  if (has("phantom")) {
    for (std::string_view phantom : {std::string_view("\\phantom"), std::string_view("\\hphantom"), std::string_view("\\vphantom")}) {
      if (!uses(phantom)) continue;
      text = rewrite_braced(text, phantom, [](std::string& out, std::string_view inner) {
        out += std::string(kHiddenOpen) + std::string(inner) + std::string(kHiddenClose);
      });
    }
  }
  for (const TwoArgs& b : kBinomials) {
    if (uses(b.command)) text = convert_two_arg_cmd(text, b.command, b.name, b.style);
  }
  if (uses("\\underset")) text = convert_stacking(text, "\\underset", '_');
  if (uses("\\overset")) text = convert_stacking(text, "\\overset", '^');
  if (uses("\\stackrel")) text = convert_stacking(text, "\\stackrel", '^');
  if (has("limits")) text = attach_limits(text);
  if (has("\\big") || has("\\Big")) text = convert_delimiter_sizes(text);
  if (has("\\left") || has("\\right")) text = convert_delimiter_pairs(text);
  if (uses("\\middle")) text = convert_middles(text);
  if (has("\\|") || has("Vert")) text = convert_norms(text);
  if (has("\\")) text = replace_symbols(text);
  if (has(kCall)) text = without_call_marks(text);
  if (may_hold_scientific_number(text)) text = convert_scientific_notation(text);
  if (text.find_first_of("^_") != std::string::npos) {
    text = convert_sub_sup_groups(text);
    if (may_hold_spaced_script(text)) text = normalize_subsup_spacing(text);
  }
  if (has("\\") || has("~")) text = spacing_commands(text);
  if (!unknown_in_text.empty()) return Error::msg("未覆盖的 LaTeX 命令: " + unknown_in_text);
  if (auto command = uncovered_command(text)) return Error::msg("未覆盖的 LaTeX 命令: " + *command);
  std::string typst = shorthands_apart(with_separators_escaped(as_latex_means(split_letter_runs(pool.restore(text)))));
  if (dangling_script(typst)) return Error::msg("上标或下标缺少内容");
  // A script opening the formula, as TeX allows, has an empty base.
  if (const std::size_t first = typst.find_first_not_of(' '); first != std::string::npos && (typst[first] == '_' || typst[first] == '^'))
    typst.insert(0, "\"\"");
  if (has(kFrameOpen)) typst = wrapped(typst, kFrameOpen, kFrameClose, kFrameCall);
  if (has(kHiddenOpen)) typst = wrapped(typst, kHiddenOpen, kHiddenClose, kHiddenCall);
  if (!code.empty()) typst = with_code(typst, code);
  if (tag) typst = with_tag(typst, " & quad " + typst_string(*tag));
  return with_equation_numbers(typst);
}

}  // namespace exporter::math
