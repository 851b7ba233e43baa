#include "desktop/components/richline.h"

#include "desktop/components/text.h"

namespace tessomar_desktop::ui {

富行解析 解析(std::string_view text) {
  富行解析 out;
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
  富行解析 parsed = 解析(text);
  std::string_view plain = parsed.plain;
  QString html = "<p style=\"white-space:pre-wrap; margin:0\">";
  std::size_t at = 0;
  for (auto [begin, end] : parsed.bold) {
    html += qs(plain.substr(at, begin - at)).toHtmlEscaped();
    html += "<span style=\"font-weight:700\">" + qs(plain.substr(begin, end - begin)).toHtmlEscaped() + "</span>";
    at = end;
  }
  html += qs(plain.substr(at)).toHtmlEscaped();
  html += "</p>";
  return html;
}

void 富行(QLabel* label, std::string_view text) {
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  QString markup = rich_markup(text);
  if (label->text() != markup) label->setText(markup);
}

}  // namespace tessomar_desktop::ui
