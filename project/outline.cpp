/*
 * Finds headings by reading a body line by line, where an open fence hides the lines up to its
 * close. sections cuts the body into lines and feeds them in order to LineWalk::step, which strips
 * the line end, tests for a fence and only outside one looks for a heading of the walk's format.
 * section_at then searches the finished list for a position and relies on its rising offsets.
 */
#include "project/outline.h"

#include "common/card_format.h"
#include "common/utf8.h"

namespace tessomar_project {

namespace utf8 = tessomar_common::utf8;

namespace {

// Leading spaces (U+0020 only) when the line is usable for a heading or fence: no TAB first, at
// most 3 spaces, and something after them.
std::optional<std::size_t> indent_of(std::string_view line) {
  if (line.starts_with('\t')) return std::nullopt;
  std::size_t n = line.find_first_not_of(' ');
  // Blank lines are refused here, so callers can take the first character of the rest without a
  // length check.
  if (n == std::string_view::npos || n > 3) return std::nullopt;
  return n;
}

std::optional<outline::Section> typst_heading(std::string_view line, std::size_t offset) {
  std::size_t n = line.find_first_not_of('=');
  // No indent is allowed, and a line of nothing but "=" is refused. "==  Intro" gives level 2 and
  // "Intro"; "= " gives level 1 with an empty title.
  if (n == 0 || n == std::string_view::npos || n > 6 || line[n] != ' ') return std::nullopt;
  return outline::Section{std::string(utf8::trim(line.substr(n))), static_cast<unsigned>(n), offset};
}

}  // namespace

namespace book {

std::optional<AtxHeading> atx_heading(std::string_view line) {
  std::optional<std::size_t> indent = indent_of(line);
  if (!indent) return std::nullopt;
  std::string_view rest = line.substr(*indent);
  std::size_t marks = rest.find_first_not_of('#');
  // npos means the rest is nothing but marks: "###" then counts as 3 and becomes a heading with
  // empty text.
  if (marks == std::string_view::npos) marks = rest.size();
  if (marks == 0 || marks > 6) return std::nullopt;
  if (marks == rest.size()) return AtxHeading{static_cast<unsigned>(marks), {}};
  if (rest[marks] != ' ' && rest[marks] != '\t') return std::nullopt;
  // The text is a view into the caller's line and lasts no longer than that line's storage.
  return AtxHeading{static_cast<unsigned>(marks), utf8::trim_start(rest.substr(marks))};
}

}  // namespace book

namespace outline {

std::optional<Fence> fence_of(std::string_view line) {
  std::optional<std::size_t> indent = indent_of(line);
  if (!indent) return std::nullopt;
  std::string_view rest = line.substr(*indent);
  char mark = rest.front();
  if (mark != '`' && mark != '~') return std::nullopt;
  std::size_t run = rest.find_first_not_of(mark);
  if (run == std::string_view::npos) run = rest.size();
  if (run < 3) return std::nullopt;
  return Fence{mark, run};
}

std::optional<LineWalk> LineWalk::of(std::optional<std::string_view> format) {
  const std::optional<tessomar_common::CardFormat> known = format ? tessomar_common::card_format(*format) : std::nullopt;
  if (!known || !tessomar_common::has_headings(*known)) return std::nullopt;
  LineWalk walk;
  // A format with headings other than md is walked by the Typst rules.
  walk.markdown_ = *known == tessomar_common::CardFormat::md;
  return walk;
}

// Line ends go first: in "#\r\n" the "\r" would otherwise follow the mark, and the empty heading
// would be missed.
std::optional<Section> LineWalk::step(std::string_view line, std::size_t offset) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  std::optional<Fence> fence = fence_of(line);
  if (open_) {
    // A fence opened by four backticks is closed by neither three backticks nor four tildes; such
    // lines are its content. One that is never closed hides the headings down to the end of the
    // body.
    if (fence && fence->mark == open_->mark && fence->run >= open_->run) open_.reset();
  } else if (fence) {
    open_ = fence;
  } else if (markdown_) {
    if (std::optional<book::AtxHeading> h = book::atx_heading(line)) return Section{std::string(utf8::trim(h->text)), h->level, offset};
  } else {
    return typst_heading(line, offset);
  }
  return std::nullopt;
}

std::vector<Section> sections(std::string_view body, std::optional<std::string_view> format) {
  std::optional<LineWalk> walk = LineWalk::of(format);
  if (!walk) return {};
  std::vector<Section> out;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    // The line keeps its "\n", so `next` is where the following one starts: in "a\n# B" the
    // heading has offset 2. A body that ends in "\n" yields no empty last line.
    std::size_t next = end == std::string_view::npos ? body.size() : end + 1;
    if (std::optional<Section> h = walk->step(body.substr(start, next - start), start)) out.push_back(std::move(*h));
    start = next;
  }
  return out;
}

std::optional<std::size_t> section_at(const std::vector<Section>& outline, std::size_t byte_pos) {
  std::optional<std::size_t> found;
  // With offsets 0, 10 and 25, position 9 gives index 0 and position 10 gives index 1; the loop
  // stops at the first heading beyond the position.
  for (std::size_t i = 0; i < outline.size() && outline[i].offset <= byte_pos; ++i) found = i;
  return found;
}

}  // namespace outline

}  // namespace tessomar_project
