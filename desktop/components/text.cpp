#include "desktop/components/text.h"

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::ui {

QString trq(std::string_view key) { return qs(i18n::tr(key)); }

QString as_plain_markup(const QString& text) {
  return "<p style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</p>";
}

}  // namespace tessomar_desktop::ui
