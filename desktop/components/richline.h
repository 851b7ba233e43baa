#pragma once
// Lines whose "**"-marked spans show bold.

#include <QLabel>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessomar_desktop::ui {

// The text without its bold markers and the byte ranges [begin, end) of the bold spans in it.
// Markers pair left to right; an opening marker with no partner is dropped and the rest is plain;
// an empty span leaves no range; a single "*" is ordinary text.
struct RichLine {
  std::string plain;
  std::vector<std::pair<std::size_t, std::size_t>> bold;
};
RichLine parse_rich_line(std::string_view text);

// The line as markup: every character of the text escaped, bold spans at weight 700, line breaks
// kept. Font, size and colour come from the label the line is put in.
QString rich_markup(std::string_view text);

// set_rich_line: shows `text` in `label` with its bold spans bold.
void set_rich_line(QLabel* label, std::string_view text);

}  // namespace tessomar_desktop::ui
