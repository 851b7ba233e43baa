// Joining card bodies upward into one format.

#include "export/combine.h"

#include <algorithm>

#include "common/card_text.h"
#include "common/utf8.h"

namespace exporter::combine {

namespace {

using tessomar_common::utf8::trim;

// Markdown headings become Typst headings. The full Markdown-to-Typst lowering is the Typst
// export's; until it is here the rest of a Markdown part is carried over as it stands, so its text
// stays whole.
std::string lower_headings(std::string_view md) {
  std::string out;
  std::size_t at = 0;
  while (at <= md.size()) {
    const std::size_t end = std::min(md.find('\n', at), md.size());
    std::string_view line = md.substr(at, end - at);
    std::size_t level = 0;
    while (level < line.size() && level < 6 && line[level] == '#') ++level;
    if (level > 0 && level < line.size() && line[level] == ' ') {
      out.append(level, '=');
      out.append(line.substr(level));
    } else {
      out.append(line);
    }
    if (end == md.size()) break;
    out.push_back('\n');
    at = end + 1;
  }
  return out;
}

std::string converted(const Part& part, CardFormat target) {
  std::string body(trim(part.body));
  if (part.format == CardFormat::txt && target != CardFormat::txt) {
    body = tessomar_common::card_text::txt_hard_breaks(body);
  }
  if (part.format != CardFormat::typ && target == CardFormat::typ) body = lower_headings(body);
  return std::string(trim(body));
}

std::string_view first_filled_line(std::string_view text) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trim(line).empty()) return trim(line);
    if (end == text.size()) break;
    at = end + 1;
  }
  return {};
}

}  // namespace

bool title_goes_in(std::string_view title, std::string_view body) {
  const std::string_view t = trim(title);
  if (t.empty()) return false;
  std::string_view first = first_filled_line(body);
  if (first.empty()) return true;
  while (!first.empty() && (first.front() == '#' || first.front() == '=')) first.remove_prefix(1);
  if (trim(first) == t) return false;
  const std::string derived = tessomar_common::card_text::title_of(body, 16);
  if (derived == t) return false;
  std::size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  if (digits > 0) {
    const std::string_view rest = trim(t.substr(digits));
    if (!rest.empty() && rest == derived) return false;
  }
  return true;
}

Joined combine_by_direction(const std::vector<Part>& parts) {
  Joined out;
  if (parts.empty()) return out;
  out.format = std::max_element(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
                 return a.format < b.format;
               })->format;
  static constexpr std::string_view kHeading[] = {"", "# ", "= "};
  for (const Part& part : parts) {
    std::string piece = converted(part, out.format);
    if (title_goes_in(part.title, piece)) {
      piece = std::string(kHeading[static_cast<std::size_t>(out.format)]) + std::string(trim(part.title)) + "\n\n" + piece;
    }
    if (trim(piece).empty()) continue;
    if (!out.text.empty()) out.text += "\n\n";
    out.text += piece;
  }
  return out;
}

NamedJoin combine_into_one(const std::vector<Part>& parts, const std::optional<std::string>& name) {
  return {name ? *name : tessomar_common::card_naming::combined_card_name(parts.size()), combine_by_direction(parts)};
}

}  // namespace exporter::combine
