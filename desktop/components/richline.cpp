/*
 * Turns text with "**" markers into label markup in two steps: the parser strips the markers and
 * notes the bold ranges, then `rich_markup` cuts the plain text at those ranges and escapes each
 * piece.
 */
#include "desktop/components/richline.h"

#include "desktop/components/text.h"

namespace tessomar_desktop::ui {

// "a **b** c" gives "a b c" with the range [2, 3). The markers are ASCII, so a cut never splits a
// UTF-8 character.
RichLine parse_rich_line(std::string_view text) {
  RichLine out;
  out.plain.reserve(text.size());
  std::string_view rest = text;
  for (;;) {
    std::size_t open = rest.find("**");
    if (open == std::string_view::npos) break;
    std::size_t close = rest.find("**", open + 2);
    out.plain.append(rest.substr(0, open));
    if (close == std::string_view::npos) {
      rest = rest.substr(open + 2);
      break;
    }
    std::string_view span = rest.substr(open + 2, close - open - 2);
    if (!span.empty()) {
      out.bold.emplace_back(out.plain.size(), out.plain.size() + span.size());
      out.plain.append(span);
    }
    rest = rest.substr(close + 2);
  }
  out.plain.append(rest);
  return out;
}

QString rich_markup(std::string_view text) {
  RichLine parsed = parse_rich_line(text);
  std::string_view plain = parsed.plain;
  QString html = "<p style=\"white-space:pre-wrap; margin:0\">";
  std::size_t at = 0;
  // The ranges come in ascending order without overlap, so `at` only moves forward.
  for (auto [begin, end] : parsed.bold) {
    html += qs(plain.substr(at, begin - at)).toHtmlEscaped();
    html += "<span style=\"font-weight:700\">" + qs(plain.substr(begin, end - begin)).toHtmlEscaped() + "</span>";
    at = end;
  }
  html += qs(plain.substr(at)).toHtmlEscaped();
  html += "</p>";
  return html;
}

void set_rich_line(QLabel* label, std::string_view text) {
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  QString markup = rich_markup(text);
  // An unchanged line is not set again, sparing the label a new layout.
  if (label->text() != markup) label->setText(markup);
}

}  // namespace tessomar_desktop::ui
