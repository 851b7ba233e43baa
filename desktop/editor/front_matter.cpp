/*
 * Finds a property block at the top of a text by scanning line by line for its closing delimiter,
 * then collects the property names. The raw block and the body are views into the caller's text,
 * which must outlive them; the summary is a copy.
 */
#include "desktop/editor/front_matter.h"

#include "common/utf8.h"

namespace tessomar_desktop::editor {

namespace utf8 = tessomar_common::utf8;

namespace {

bool is_delimiter(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return utf8::trim_end(line) == "---";
}

// The property name a block line gives, if any.
std::optional<std::string_view> property_name(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Indented lines and list items count as part of a value, so "- x: 1" gives no name.
  if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '-') return std::nullopt;
  if (utf8::trim(line).empty()) return std::nullopt;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view name = utf8::trim(line.substr(0, colon));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

FrontMatterSplit split_front_matter(std::string_view text) {
  const std::size_t first_end = text.find('\n');
  if (first_end == std::string_view::npos || !is_delimiter(text.substr(0, first_end))) return {std::nullopt, text};
  std::size_t at = first_end + 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t line_end = end == std::string_view::npos ? text.size() : end;
    if (is_delimiter(text.substr(at, line_end - at))) {
      FrontMatter front;
      // For "---\na: 1\n---\nText", first_end is 3 and at is 9, so raw is the 5 characters "a:
      // 1\n".
      front.raw = text.substr(first_end + 1, at - first_end - 1);
      for (std::string_view line : utf8::lines(front.raw)) {
        if (auto name = property_name(line)) {
          if (front.count++ > 0) front.summary += "、";
          front.summary += *name;
        }
      }
      // When the closing line ends the text, end is npos, and end + 1 would wrap to 0 and return
      // the whole text as body.
      return {std::move(front), end == std::string_view::npos ? std::string_view() : text.substr(end + 1)};
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {std::nullopt, text};
}

}  // namespace tessomar_desktop::editor
