/*
 * Answers the tree's and editor's small questions from the arguments alone and changes no
 * application state; callers apply the result. Moves through rows or cards work on ordered id
 * lists and report an end instead of wrapping. For the editor, line_at_caret() cuts out a line as
 * a view into the caller's text, which must outlive it, and tab_action_for_line() can classify
 * such a line. Short counts use grouped digits up to 9,999 and a rounded unit above.
 */
#include "desktop/cards/tree_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/card_format.h"
#include "common/utf8.h"

namespace tessomar_desktop::logic {

namespace utf8 = tessomar_common::utf8;

namespace {

std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

bool is_typ_card(const std::optional<std::string>& id, const std::vector<Card>& cards) {
  if (!id) return false;
  for (const Card& c : cards) {
    if (c.id == *id) return tessomar_common::card_format(c.format) == tessomar_common::CardFormat::typ;
  }
  return false;
}

std::string with_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before 2 and
    // one before 5. The test i > 0 keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

SideStep tree_side_step(const std::optional<std::string>& cursor, bool is_folder, bool is_collapsed,
             const std::optional<std::string>& parent, bool right) {
  using K = SideStep::Kind;
  if (!cursor) return {};
  // Right only opens a closed folder; on an open one it does nothing and does not step to a child.
  if (right) return is_folder && is_collapsed ? SideStep{K::expand, *cursor} : SideStep{};
  if (is_folder && !is_collapsed) return {K::collapse, *cursor};
  if (parent) return {K::to_parent, *parent};
  return {};
}

std::string short_count(std::uint64_t n, bool english) {
  const double v = static_cast<double>(n);
  if (english) {
    // Tests the value as rounded to tenths of a thousand, so 999,950 becomes "1.0M" and not
    // "1000.0K", while 999,949 stays "999.9K".
    if (std::round(v / 100.0) >= 10000.0) return one_decimal(v / 1e6) + "M";
    if (n <= 9999) return with_thousands(n);
    return one_decimal(v / 1e3) + "K";
  }
  if (n <= 9999) return with_thousands(n);
  const double w = v / 10000.0;
  // Also decided after rounding: 999,600 is 99.96 units, which would print as 100.0, so it takes
  // the whole-number form "100 万".
  if (std::round(w * 10.0) / 10.0 >= 100.0) {
    return std::to_string(static_cast<std::uint64_t>(std::round(w))) + " 万";
  }
  return one_decimal(w) + " 万";
}

std::optional<std::string> tree_cursor_step(const std::vector<std::string>& rows, const std::optional<std::string>& cursor,
                                    bool down) {
  if (rows.empty()) return std::nullopt;
  const auto at = cursor ? std::find(rows.begin(), rows.end(), *cursor) : rows.end();
  // With no cursor, or one whose row is gone, Down enters at the first row and Up at the last.
  if (at == rows.end()) return down ? rows.front() : rows.back();
  if (down) return at + 1 == rows.end() ? std::nullopt : std::optional<std::string>(*(at + 1));
  return at == rows.begin() ? std::nullopt : std::optional<std::string>(*(at - 1));
}

AdjacentCard adjacent_card(const std::vector<std::string>& ids, const std::optional<std::string>& current, bool forward) {
  using K = AdjacentCard::Kind;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(ids.size());
  // Without a current card the search starts at the near end of the list. The index is signed so
  // that stepping back from 0 gives -1 and ends the loop.
  std::ptrdiff_t i = forward ? 0 : n - 1;
  if (current) {
    const auto at = std::find(ids.begin(), ids.end(), *current);
    if (at == ids.end()) return {K::not_in_list, {}};
    i = (at - ids.begin()) + (forward ? 1 : -1);
  }
  for (; i >= 0 && i < n; i += forward ? 1 : -1) {
    if (!ids[static_cast<std::size_t>(i)].empty()) return {K::found, ids[static_cast<std::size_t>(i)]};
  }
  return {K::no_neighbour, {}};
}

std::pair<std::size_t, std::string_view> line_at_caret(std::string_view text, std::size_t caret) {
  caret = std::min(caret, text.size());
  // Searching from caret - 1 makes a line feed at the caret end this line: in "ab\ncd", caret 2
  // gives {0, "ab"} and caret 3 gives {3, "cd"}. At caret 0 the subtraction would wrap and search
  // the whole text.
  const std::size_t lf_before = caret == 0 ? std::string_view::npos : text.rfind('\n', caret - 1);
  const std::size_t start = lf_before == std::string_view::npos ? 0 : lf_before + 1;
  const std::size_t lf_after = text.find('\n', caret);
  const std::size_t end = lf_after == std::string_view::npos ? text.size() : lf_after;
  return {start, text.substr(start, end - start)};
}

std::uint8_t tab_action_for_line(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t next = pos;
    // Decoded by character, since the ideographic space U+3000 takes three bytes in UTF-8.
    const char32_t c = utf8::next(line, next);
    if (c != U'\t' && c != U' ' && c != U'\u3000') break;
    pos = next;
  }
  const std::string_view rest = line.substr(pos);
  if (rest.empty()) return 0;
  const char ch = rest.front();
  // List markers count only with a space after them: "- a" and "12) a" give 1, "-a" and "12)" give
  // 0.
  if ((ch == '-' || ch == '*' || ch == '+') && rest.size() > 1 && rest[1] == ' ') return 1;
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits > 0 && digits + 1 < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
      rest[digits + 1] == ' ') {
    return 1;
  }
  if (ch == '#' || ch == '>') return 2;
  if (rest.size() >= 3 && (rest.substr(0, 3) == "```" || rest.substr(0, 3) == "~~~")) return 2;
  return 0;
}

}  // namespace tessomar_desktop::logic
