/*
 * Goes through the Markdown once, line by line, copying each line to the output and then deciding
 * whether the break after it is copied too. The decision looks at the last character of this line
 * and the first of the next one past its indent. Two facts carry from line to line: the code fence
 * that is open, and whether the last break was dropped.
 */
#include "desktop/editor/wide_lines.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "common/utf8.h"
#include "stats/text.h"

namespace tessomar_desktop::editor {

namespace {

namespace utf8 = tessomar_common::utf8;

bool is_wide(char32_t c) {
  return tessomar_stats::text::is_cjk(c) || (c > 0x3000 && c <= 0x30FF) || (c >= 0xFF01 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// “ ” ‘ ’ — and …: set among Chinese text as often as among English.
bool is_shared(char32_t c) {
  return c == U'\u201C' || c == U'\u201D' || c == U'\u2018' || c == U'\u2019' || c == U'\u2014' || c == U'\u2026';
}

// At least one side must be wide: 。 before “ joins, but ” before “ does not, since two shared
// marks may stand between English words.
bool runs_together(char32_t before, char32_t after) {
  const bool a = is_wide(before), b = is_wide(after);
  return (a || is_shared(before)) && (b || is_shared(after)) && (a || b);
}

std::string_view without_indent(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return line.substr(at);
}

std::size_t indent_columns(std::string_view line) {
  std::size_t columns = 0;
  for (char c : line) {
    if (c == ' ') {
      ++columns;
    } else if (c == '\t') {
      // A tab advances to the next multiple of four: a space and then a tab give 1 + 3 = 4
      // columns.
      columns += 4 - columns % 4;
    } else {
      break;
    }
  }
  return columns;
}

// The fence a line opens or closes: its character and length.
std::optional<std::pair<char, std::size_t>> fence_of(std::string_view line) {
  if (indent_columns(line) > 3) return std::nullopt;
  line = without_indent(line);
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  std::size_t n = 0;
  while (n < line.size() && line[n] == line[0]) ++n;
  if (n < 3) return std::nullopt;
  return std::pair(line[0], n);
}

bool is_heading(std::string_view line) {
  if (indent_columns(line) > 3) return false;
  line = without_indent(line);
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  return n >= 1 && n <= 6 && (n == line.size() || line[n] == ' ' || line[n] == '\t');
}

}  // namespace

std::string join_wide_lines(std::string_view markdown) {
  std::string out;
  out.reserve(markdown.size());
  // The open code fence's mark and run length; no mark while outside a fence. (Two plain fields:
  // GCC 12 at -O3 takes an optional pair here for one read before it is set.)
  char fence_mark = 0;
  std::size_t fence_run = 0;
  // Whether the line was joined onto the one before: it is then inside a paragraph.
  bool continued = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = markdown.find('\n', start);
    std::string_view line = markdown.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view body = line;
    if (body.ends_with('\r')) body.remove_suffix(1);
    // With its break dropped, this line's indent would otherwise end up as spaces in the middle of
    // the sentence.
    const std::string_view shown = continued ? without_indent(body) : body;
    out += shown;
    if (end == std::string_view::npos) break;

    bool join = false;
    if (const std::optional<std::pair<char, std::size_t>> fence = continued ? std::nullopt : fence_of(body)) {
      if (fence_mark == 0) {
        fence_mark = fence->first;
        fence_run = fence->second;
      } else if (fence->first == fence_mark && fence->second >= fence_run) {
        fence_mark = 0;
      }
    } else if (fence_mark == 0 && (continued || (!is_heading(body) && indent_columns(body) < 4))) {
      const std::size_t next_end = markdown.find('\n', end + 1);
      std::string_view next = markdown.substr(end + 1, next_end == std::string_view::npos ? std::string_view::npos
                                                                                          : next_end - end - 1);
      next = without_indent(next);
      // A pipe in either line may mean a table row, so the break stays.
      if (shown.find('|') == std::string_view::npos && next.find('|') == std::string_view::npos) {
        const std::u32string before = utf8::to_u32(shown), after = utf8::to_u32(next);
        // Trailing spaces are still in `before`, so a hard break ends in a space and is kept; a
        // blank next line leaves `after` empty.
        join = !before.empty() && !after.empty() && runs_together(before.back(), after.front());
      }
    }
    // Copies the line ending as it was, \n or \r\n.
    if (!join) out += markdown.substr(start + body.size(), end + 1 - start - body.size());
    continued = join;
    start = end + 1;
  }
  return out;
}

}  // namespace tessomar_desktop::editor
