/*
 * Builds labels and markup that show outside text literally, by fixing the label's format or by
 * escaping the text, and finds balanced wrapping widths.
 */
#include "desktop/components/text.h"

#include <QLabel>

#include <algorithm>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::ui {

QString trq(std::string_view key) { return qs(i18n::tr(key)); }

QLabel* plain_label(QWidget* parent, const char* id) {
  auto* label = new QLabel(parent);
  if (id != nullptr) label->setObjectName(id);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* wrapped_label(QWidget* parent, const char* id) {
  QLabel* label = plain_label(parent, id);
  label->setWordWrap(true);
  return label;
}

QString as_plain_markup(const QString& text) {
  return "<p style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + "</p>";
}

// A binary search on the width, which works because text gets no taller as it gets wider: a width
// that keeps the height becomes the new upper end, one that adds a line is ruled out.
int balanced_wrap_width(const QFontMetrics& metrics, const QString& text, int max_width) {
  auto height_at = [&](int width) {
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
  };
  // A height in pixels, not a count of lines; equal heights mean equally many lines.
  const int lines = height_at(max_width);
  int low = 1;
  int high = max_width;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (height_at(mid) <= lines) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  // A label lays text out a little differently from the metrics; a few pixels keep its breaks.
  return std::min(max_width, low + 4);
}

QString as_one_line_markup(const QString& text) {
  return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

}  // namespace tessomar_desktop::ui
