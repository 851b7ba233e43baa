#pragma once
// The outline of one card: its headings with their levels and the byte offsets of their lines,
// fenced code blocks skipped, and the section that holds a cursor. Pure functions over text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_project {

namespace book {

struct AtxHeading {
  unsigned level = 0;     // 1 to 6
  std::string_view text;  // the rest of the line after the marks and the white space after them;
                          // closing "#" and trailing spaces stay
  bool operator==(const AtxHeading&) const = default;
};

// A Markdown heading line: at most 3 leading spaces (no TAB), 1 to 6 "#", then the end of the line,
// a space or a TAB.
std::optional<AtxHeading> atx_heading(std::string_view line);

}  // namespace book

namespace outline {

struct Section {
  std::string title;        // trimmed; may be empty
  unsigned level = 0;       // 1 to 6: the number of "#" (Markdown) or "=" (Typst)
  std::size_t offset = 0;   // byte offset in the body of the start of the heading's line
  bool operator==(const Section&) const = default;
};

struct Fence {
  char mark = '`';          // '`' or '~'
  std::size_t run = 0;      // at least 3
  bool operator==(const Fence&) const = default;
};

// A fence line: at most 3 leading spaces (no TAB), then a run of at least three "`" or "~"; what
// follows the run does not matter.
std::optional<Fence> fence_of(std::string_view line);

// The outline's walk over a body one line at a time, for those that keep the outline of a text
// they edit line by line: `step` takes each line in body order (its line break may stay) and
// answers its heading, if it is one; whether a fence is open after it is all the walk carries
// from line to line, so a keeper that remembers `open()` after each line can walk again from any
// line. `sections` is this walk over the whole body.
class LineWalk {
 public:
  // None for a format without an outline (see `sections`).
  static std::optional<LineWalk> of(std::optional<std::string_view> format);
  std::optional<Section> step(std::string_view line, std::size_t offset);
  const std::optional<Fence>& open() const { return open_; }
  void set_open(const std::optional<Fence>& open) { open_ = open; }

 private:
  LineWalk() = default;
  bool markdown_ = true;
  std::optional<Fence> open_;
};

// The headings of a body in body order, offsets strictly increasing. Only the formats "md",
// "markdown" (Markdown headings) and "typ" (Typst headings: 1 to 6 "=" and a space at the line's
// start) have an outline; any other format, or none, gives an empty one. A fence closes on a fence
// line of the same mark with a run at least as long as the opening one. A byte-order mark at the
// start of a line is ignored, while offsets still count it.
std::vector<Section> sections(std::string_view body, std::optional<std::string_view> format);

// The index of the last heading whose offset is at most `byte_pos`; none before the first heading
// or for an empty outline.
std::optional<std::size_t> section_at(const std::vector<Section>& outline, std::size_t byte_pos);

}  // namespace outline

}  // namespace tessomar_project
