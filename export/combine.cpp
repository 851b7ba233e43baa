// Joining card bodies upward into one format.

#include "export/combine.h"

#include <algorithm>

#include "common/card_text.h"
#include "common/utf8.h"
#include "export/lower.h"

namespace exporter::combine {

namespace {

using tessomar_common::utf8::trim;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The columns of a line's indentation (a tab counts four).
std::size_t indentation(std::string_view line) {
  // A tab adds four wherever it stands, so a space and a tab make five, with no rounding to a tab
  // stop.
  std::size_t columns = 0;
  for (char c : line) {
    if (c == ' ') ++columns;
    else if (c == '\t') columns += 4;
    else break;
  }
  return columns;
}

}  // namespace

// Lines Markdown reads as indented code show as written and stay unescaped.
std::string plain_as_markdown(std::string_view text) {
  std::string out;
  // Starts true because an indented first line can open a code block just as one after a blank
  // line can.
  bool previous_blank = true;
  bool in_code = false;
  for (std::string_view line : tessomar_common::utf8::lines(text)) {
    // Blank lines at the very start leave nothing behind, since no line break is written while the
    // output is empty.
    if (!out.empty()) out += '\n';
    const bool blank = tessomar_common::utf8::is_blank(line);
    // An indented line straight after paragraph text only continues that paragraph, so it still
    // needs escaping. A blank line ends the run, but the next line indented by four or more opens
    // it again.
    in_code = !blank && indentation(line) >= 4 && (previous_blank || in_code);
    previous_blank = blank;
    if (blank || in_code) {
      out += line;
      continue;
    }
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) out.push_back(line[at++]);
    // Markers that only count at the start of a line.
    if (at < line.size() && (line[at] == '#' || line[at] == '-' || line[at] == '+' || line[at] == '=')) {
      out += '\\';
      out.push_back(line[at++]);
    }
    std::size_t digits = at;
    while (digits < line.size() && is_ascii_digit(line[digits])) ++digits;
    // The backslash goes before the mark, not the number, because Markdown shows a backslash
    // before a digit as written: "12. x" becomes "12\. x".
    if (digits > at && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
      out.append(line.substr(at, digits - at));
      out += '\\';
      out.push_back(line[digits]);
      at = digits + 1;
    }
    for (; at < line.size(); ++at) {
      switch (line[at]) {
        case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '&': case '$':
        case '~': case '|':
          out += '\\';
          break;
        default: break;
      }
      out.push_back(line[at]);
    }
  }
  return out;
}

// Shaped as Markdown with hard breaks would be lowered.
std::string plain_as_typst(std::string_view text) {
  std::string out;
  std::string paragraph;
  std::size_t lines_in = 0;
  auto flush = [&] {
    // Several blank lines in a row, or blank lines at the start, add no empty paragraph.
    if (lines_in == 0) return;
    // A paragraph of several lines, or one that opens with an ideographic space as its own indent,
    // is set without the first-line indent. The braces keep that setting to this paragraph.
    if (lines_in > 1 || (paragraph.size() >= 3 && paragraph.starts_with("\u3000")))
      paragraph = "#{ set par(first-line-indent: 0pt); [" + paragraph + "] }";
    if (!out.empty()) out += "\n\n";
    out += paragraph;
    paragraph.clear();
    lines_in = 0;
  };
  for (std::string_view line : tessomar_common::utf8::lines(text)) {
    if (tessomar_common::utf8::is_blank(line)) {
      flush();
      continue;
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (lines_in++ > 0) paragraph += "#linebreak()\n";
    // Each line is escaped by itself before it joins the paragraph; escaping the finished
    // paragraph would turn the line breaks written above into visible text.
    exporter::push_escaped(paragraph, line);
  }
  // The last paragraph has no blank line after it to close it.
  flush();
  return out;
}

namespace {

// A Markdown part lowered so that nothing of it is lost in the combined card: what a page leaves
// out is kept as text, and its links to its own headings keep their target through labels made
// unique by the part's number.
std::string markdown_as_typst(std::string_view md, std::size_t number) {
  exporter::LoweringLedger ledger;
  ledger.lossless = true;
  std::string prefix = "p";
  prefix += std::to_string(number);
  prefix += '-';
  // The labels must be in the ledger before the lowering below, which takes them from there. Part
  // 2 gets the prefix "p2-", so equal headings in two parts do not clash.
  ledger.anchors = exporter::linked_heading_anchors(md, prefix);
  return exporter::lower_body_into(md, ledger);
}

std::string converted(const Part& part, CardFormat target, std::size_t number) {
  // A Markdown part keeps the indentation of its first line: four spaces open a code block.
  const std::string_view body =
      part.format == CardFormat::md ? tessomar_common::utf8::trim_lines(part.body) : trim(part.body);
  std::string out;
  if (part.format == target) {
    out = body;
  } else if (part.format == CardFormat::txt && target == CardFormat::md) {
    out = tessomar_common::card_text::txt_hard_breaks(plain_as_markdown(body));
  } else if (part.format == CardFormat::txt) {
    out = plain_as_typst(body);
  } else {
    // What is left is Markdown going to Typst: the target is the highest format among the parts,
    // so a Typst part has already matched it above.
    out = markdown_as_typst(body, number);
  }
  // Markdown that stays Markdown is again trimmed by lines only, or a code block at its start
  // would lose its indentation.
  return std::string(part.format == CardFormat::md && target == CardFormat::md ? tessomar_common::utf8::trim_lines(out)
                                                                               : trim(out));
}

// The result is trimmed and points into `text`, so it must not outlive it; it is empty when every
// line is blank.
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
  // With no body text the title is all the card has, so it is written.
  if (first.empty()) return true;
  while (!first.empty() && (first.front() == '#' || first.front() == '=')) first.remove_prefix(1);
  // A heading the lowering labelled ends with its label.
  if (const std::size_t label = first.rfind(" #label(\""); label != std::string_view::npos && first.ends_with("\")"))
    first = first.substr(0, label);
  // Heading marks and label are gone by now, so a body that opens with "# Rain" or "= Rain"
  // already shows the title "Rain".
  if (trim(first) == t) return false;
  const std::string derived = tessomar_common::card_text::title_of(body, 16);
  // A title that only repeats what is derived from the body would print the same words twice.
  if (derived == t) return false;
  std::size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  // A number in front of the derived title does not make it a different one: "3 Rain" over a body
  // whose derived title is "Rain" gets no heading. A title of digits alone, such as "2024", leaves
  // no rest to compare and is kept.
  if (digits > 0) {
    const std::string_view rest = trim(t.substr(digits));
    if (!rest.empty() && rest == derived) return false;
  }
  return true;
}

Joined combine_by_direction(const std::vector<Part>& parts) {
  Joined out;
  // The search for the highest format below needs at least one part to point at.
  if (parts.empty()) return out;
  // Conversion only goes upward, in the order of the enum's values: one Typst part makes the whole
  // result Typst. The heading marks below are indexed by the same values, so reordering the
  // formats would break both.
  out.format = std::max_element(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
                 return a.format < b.format;
               })->format;
  static constexpr std::string_view kHeading[] = {"", "# ", "= "};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    std::string piece = converted(part, out.format, i + 1);
    // Tested against the converted piece, not the part's own body, which is why title_goes_in has
    // to know both kinds of heading mark and the label a lowered heading ends with.
    if (title_goes_in(part.title, piece)) {
      piece = std::string(kHeading[static_cast<std::size_t>(out.format)]) + std::string(trim(part.title)) + "\n\n" + piece;
    }
    // A part with neither title nor body is skipped before the separator is written, so it leaves
    // no gap. It still uses up its number.
    if (trim(piece).empty()) continue;
    if (!out.text.empty()) out.text += "\n\n";
    out.text += piece;
  }
  return out;
}

NamedJoin combine_into_one(const std::vector<Part>& parts, const std::optional<std::string>& name) {
  // A given name is used as it is, even when empty. Otherwise the name is made from the number of
  // parts passed in, including those that added no text.
  return {name ? *name : tessomar_common::card_naming::combined_card_name(parts.size()), combine_by_direction(parts)};
}

}  // namespace exporter::combine
