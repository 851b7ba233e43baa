// LaTeX to Typst math, step by step.

#include "export/math/latex_to_typst.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cassert>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/utf8.h"
#include "export/math/command_tables.h"
#include "export/math/environments.h"

namespace exporter::math {

namespace {

using tessomar_common::Error;
using tessomar_common::Result;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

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
// a mark (U+E000, its number, U+E001) that no rewrite matches. A formula that holds U+E000 itself
// keeps its literals in place.
class LiteralPool {
 public:
  explicit LiteralPool(std::string_view text) : active_(text.find(kOpen) == std::string_view::npos) {}

  std::string add(std::string_view inner) {
    std::string literal = typst_string(inner);
    if (!active_) return literal;
    literals_.push_back(std::move(literal));
    return std::string(kOpen) + std::to_string(literals_.size() - 1) + std::string(kClose);
  }

  std::string restore(std::string_view text) const {
    if (literals_.empty()) return std::string(text);
    std::string out;
    std::size_t at = 0;
    while (true) {
      const std::size_t open = text.find(kOpen, at);
      if (open == std::string_view::npos) break;
      const std::size_t close = text.find(kClose, open);
      if (close == std::string_view::npos) break;
      out.append(text.substr(at, open - at));
      out += literals_[std::stoul(std::string(text.substr(open + kOpen.size(), close - open - kOpen.size())))];
      at = close + kClose.size();
    }
    out.append(text.substr(at));
    return out;
  }

 private:
  static constexpr std::string_view kOpen = "\uE000";
  static constexpr std::string_view kClose = "\uE001";
  bool active_;
  std::vector<std::string> literals_;
};

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// Where `command` is immediately followed by a matched brace group, `write` puts what stands for
// the command and its group; everything else is copied.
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
          write(out, text.substr(open + 1, close - open - 1));
          at = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[at++]);
  }
  return out;
}

std::string drop_tags(std::string_view text) {
  return rewrite_braced(text, "\\tag", [](std::string&, std::string_view) {});
}

std::string convert_roots(std::string_view text) {
  static constexpr std::string_view kSqrt = "\\sqrt";
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, kSqrt.size(), kSqrt) != 0) {
      out.push_back(text[at++]);
      continue;
    }
    std::size_t next = at + kSqrt.size();
    if (next >= text.size()) {
      out += "sqrt";
      break;
    }
    if (text[next] == '[') {
      // A root index: only [n]{x} is taken; any other shape keeps the command, which the
      // uncovered-command step then refuses.
      const std::size_t bracket_end = group_end(text, next);
      if (bracket_end != std::string_view::npos && bracket_end + 1 < text.size() && text[bracket_end + 1] == '{') {
        const std::size_t brace_end = group_end(text, bracket_end + 1);
        if (brace_end != std::string_view::npos) {
          out += "root(";
          out.append(text.substr(next + 1, bracket_end - next - 1));
          out += ", ";
          out.append(text.substr(bracket_end + 2, brace_end - bracket_end - 2));
          out += ")";
          at = brace_end + 1;
          continue;
        }
      }
      out.push_back(text[at++]);
      continue;
    }
    if (text[next] == '{') {
      const std::size_t close = group_end(text, next);
      if (close != std::string_view::npos) {
        out += "sqrt(";
        out.append(text.substr(next + 1, close - next - 1));
        out += ")";
        at = close + 1;
        continue;
      }
    }
    while (next < text.size() && text[next] == ' ') ++next;
    if (next >= text.size()) {
      out += "sqrt";
      break;
    }
    std::size_t char_end = next;
    tessomar_common::utf8::next(text, char_end);
    out += "sqrt(";
    out.append(text.substr(next, char_end - next));
    out += ")";
    at = char_end;
  }
  return out;
}

// Where `command` stands (a plain prefix test) and, after optional ASCII white space, two matched
// brace groups follow (white space between them allowed), `write` puts what stands for the three;
// elsewhere the command word is written and the scan goes on at the first character after its
// white space.
template <class Write>
std::string rewrite_two_groups(std::string_view text, std::string_view command, Write write) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, command.size(), command) != 0) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t first = skip_ascii_space(text, at + command.size());
    if (first >= text.size()) {
      out += command;
      break;
    }
    const std::size_t first_end = text[first] == '{' ? group_end(text, first) : std::string_view::npos;
    if (first_end != std::string_view::npos) {
      const std::size_t second = skip_ascii_space(text, first_end + 1);
      const std::size_t second_end =
          second < text.size() && text[second] == '{' ? group_end(text, second) : std::string_view::npos;
      if (second_end != std::string_view::npos) {
        write(out, text.substr(first + 1, first_end - first - 1), text.substr(second + 1, second_end - second - 1));
        at = second_end + 1;
        continue;
      }
    }
    out += command;
    at = first;
  }
  return out;
}

std::string convert_stacking(std::string_view text, std::string_view command, char op) {
  return rewrite_two_groups(text, command, [op](std::string& out, std::string_view below, std::string_view base) {
    out += base;
    out.push_back(op);
    out += "(";
    out += below;
    out += ")";
  });
}

// \left and \right go, unless a letter follows (\leftarrow, \rightleftharpoons).
std::string drop_delimiter_sizing(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    bool dropped = false;
    for (std::string_view word : {std::string_view("\\left"), std::string_view("\\right")}) {
      if (text.compare(at, word.size(), word) == 0 &&
          (at + word.size() == text.size() || !is_ascii_letter(text[at + word.size()]))) {
        at += word.size();
        dropped = true;
        break;
      }
    }
    if (!dropped) out.push_back(text[at++]);
  }
  return out;
}

std::string replace_symbols(std::string text) {
  for (const SymbolEntry& e : command_table()) {
    if (text.find(e.command) != std::string::npos) text = replace_all(text, e.command, e.typst);
  }
  return text;
}

std::string spacing_commands(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      out.push_back(text[at++]);
      continue;
    }
    switch (text[at + 1]) {
      case '\\': out += " \\ "; break;
      case ',': out += " thin "; break;
      case ';': out += " thick "; break;
      case ':': out += " med "; break;
      case '!': break;
      case ' ': out += " "; break;
      default: out.push_back(text[at++]); continue;
    }
    at += 2;
  }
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

// Letter runs: names Typst knows stay whole, every other run is cut into known words and single
// letters, so that Typst sees variables it can typeset. Text inside string literals is untouched.
std::string split_letter_runs(std::string_view text) {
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
    } else if (run.size() == 1 || is_known_word(run) || (run == "delim" && at < text.size() && text[at] == ':') ||
               (run == "none" && start > 0 && text[start - 1] == '#')) {
      out.append(run);
    } else {
      std::size_t piece = 0;
      bool first = true;
      while (piece < run.size()) {
        std::size_t take = 1;
        for (std::size_t len = run.size() - piece; len >= 2; --len) {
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

}  // namespace

std::string convert_two_arg_cmd(std::string_view text, std::string_view command, std::string_view name) {
  return rewrite_two_groups(text, command, [name](std::string& out, std::string_view first, std::string_view second) {
    out += name;
    out += "(";
    out += first;
    out += ", ";
    out += second;
    out += ")";
  });
}

std::string convert_one_arg_cmd(std::string_view text, std::string_view command, std::string_view name) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, command.size(), command) != 0) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t next = at + command.size();
    if (next >= text.size()) {
      out += name;
      break;
    }
    if (is_ascii_letter(text[next])) {
      out.push_back(text[at++]);
      continue;
    }
    if (text[next] == '{') {
      const std::size_t close = group_end(text, next);
      if (close != std::string_view::npos) {
        out += name;
        out += "(";
        out.append(text.substr(next + 1, close - next - 1));
        out += ")";
        at = close + 1;
        continue;
      }
    }
    out += name;
    at = next;
  }
  return out;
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
  std::string text(trimmed);
  if (text.find('\\') != std::string::npos) {
    text = spaced_command_pattern().replace_all(trimmed, [](std::string_view s, const PCRE2_SIZE* g) {
      std::string command(1, '\\');
      command += group(s, g, 1);
      command += '{';
      return command;
    });
  }
  if (text.find("\\begin{") != std::string::npos) {
    auto rewritten = rewrite_environments(text);
    if (!rewritten) return std::move(rewritten).error();
    text = std::move(*rewritten);
  }
  // Each rewrite runs only where its command occurs: most formulas are short and use few of them.
  auto has = [&text](std::string_view word) { return text.find(word) != std::string::npos; };
  if (has("\\tag")) text = drop_tags(text);
  for (std::string_view frac : {"\\frac", "\\dfrac", "\\tfrac", "\\cfrac"}) {
    if (has(frac)) text = convert_two_arg_cmd(text, frac, "frac");
  }
  if (has("\\sqrt")) text = convert_roots(text);
  // The author's text in \text and \operatorname becomes string literals that the rewrites after
  // them must not touch: they wait in the pool behind a mark until the letter runs.
  LiteralPool pool(text);
  if (has("\\text")) {
    text = rewrite_braced(text, "\\text", [&](std::string& out, std::string_view inner) { out += pool.add(inner); });
  }
  for (const OneArgCommand& c : one_arg_commands()) {
    if (has(c.command)) text = convert_one_arg_cmd(text, c.command, c.name);
  }
  if (has("\\operatorname")) {
    text = rewrite_braced(text, "\\operatorname", [&](std::string& out, std::string_view inner) {
      out += "upright(" + pool.add(inner) + ")";
    });
  }
  if (has("\\boxed")) {
    text = rewrite_braced(text, "\\boxed", [](std::string& out, std::string_view inner) { out += inner; });
  }
  if (has("\\binom")) text = convert_two_arg_cmd(text, "\\binom", "binom");
  if (has("\\underset")) text = convert_stacking(text, "\\underset", '_');
  if (has("\\overset")) text = convert_stacking(text, "\\overset", '^');
  if (has("\\left") || has("\\right")) text = drop_delimiter_sizing(text);
  text = replace_symbols(std::move(text));
  if (text.find_first_of("eE") != std::string::npos) text = convert_scientific_notation(text);
  if (text.find_first_of("^_") != std::string::npos) {
    text = convert_sub_sup_groups(text);
    text = normalize_subsup_spacing(text);
  }
  if (has("\\")) text = spacing_commands(text);
  if (auto command = uncovered_command(text)) return Error::msg("未覆盖的 LaTeX 命令: " + *command);
  return split_letter_runs(pool.restore(text));
}

}  // namespace exporter::math
