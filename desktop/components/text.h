#pragma once
// Interface texts as Qt strings, outside text made safe for the toolkit's rich-text places, and the
// label that shows such text as it is.

#include <QFontMetrics>
#include <QString>

#include <string_view>

class QLabel;
class QWidget;

namespace tessomar_desktop::ui {

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label that shows its text exactly as given (never as markup), named `id` when one is given.
QLabel* plain_label(QWidget* parent, const char* id = nullptr);
// The same, wrapping its text at word breaks.
QLabel* wrapped_label(QWidget* parent, const char* id);

// The translated text of `key`.
QString trq(std::string_view key);

// `text` as markup that shows exactly its characters, line breaks kept: for the places (tooltips)
// where the toolkit guesses whether a text is markup.
QString as_plain_markup(const QString& text);
// The narrowest width, at most `max_width`, at which `text` wraps into as few lines as it does at
// `max_width`: the lines come out about equally long instead of leaving a word or two alone.
int balanced_wrap_width(const QFontMetrics& metrics, const QString& text, int max_width);

// The same on one line that never wraps, for a short text shown beside a small element.
QString as_one_line_markup(const QString& text);

}  // namespace tessomar_desktop::ui
