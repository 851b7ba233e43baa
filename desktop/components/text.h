#pragma once
// Interface texts as Qt strings, and outside text made safe for the toolkit's rich-text places.

#include <QString>

#include <string_view>

namespace tessomar_desktop::ui {

inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The translated text of `key`.
QString trq(std::string_view key);

// `text` as markup that shows exactly its characters, line breaks kept: for the places (tooltips)
// where the toolkit guesses whether a text is markup.
QString as_plain_markup(const QString& text);

}  // namespace tessomar_desktop::ui
