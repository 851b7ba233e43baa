#pragma once
// Card text rules shared by combining, splitting, copying and exporting cards, and the names given
// to combined cards.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/card_format.h"

namespace tessomar_common::card_text {

// Whether a card may hold the text (UTF-8 already): no control character other than TAB, LF, FF
// and CR, which is what a card file's reader accepts. Every text that lands in a card from elsewhere (an
// engine's suggestion, an edit computed by the companion) is checked against it first.
bool fits_a_card(std::string_view text);

// The longest line a card may hold for the editor, the lowering and the export: 1 MiB, some
// 350,000 Chinese characters without a line break, far past any paragraph an author writes and low
// enough that laying it out or typesetting it costs seconds, not minutes and gigabytes.
inline constexpr std::size_t kLineBytes = std::size_t{1} << 20;
// Whether no line of the text is longer than kLineBytes (a line ends at LF).
bool lines_fit(std::string_view text);

// How many characters the author wrote (the 字 every count the window shows is in): the characters
// of the text that are not white space, a Latin letter one as a Chinese character is.
std::size_t written_chars(std::string_view text);
// The same of what a reader sees in a card of `format`, the one count of a card every figure is
// made of: a Typst card's code and marks are not counted, its text is. `text` must be valid UTF-8.
std::size_t written_chars(std::string_view text, CardFormat format);

// Plain text to Markdown: "  \n" (a hard break) between two non-blank lines, "\n" otherwise.
std::string txt_hard_breaks(std::string_view text);
// The first non-blank line without Markdown heading, list and quotation markers, cut to the width
// of `max_chars` Chinese characters (a character before U+1100, such as a Latin letter, counts as
// half of one), and back to the space before a word of Latin letters or digits the cut would
// split; "无题" when nothing is left.
std::string title_of(std::string_view text, std::size_t max_chars);

struct TitledPiece {
  std::string title;
  std::string text;
  bool operator==(const TitledPiece&) const = default;
};
// A piece's place in the text it was cut from: the byte range [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};
// The range [begin, end) of `text` without white space at either end.
Span trimmed_span(std::string_view text, std::size_t begin, std::size_t end);

// The text cut at every `separator`, each piece trimmed, empty pieces skipped, titled by title_of.
std::vector<TitledPiece> pieces_by(std::string_view text, std::string_view separator);
// Where the pieces of pieces_by lie in the text.
std::vector<Span> spans_by(std::string_view text, std::string_view separator);

}  // namespace tessomar_common::card_text

namespace tessomar_common::card_naming {

// "三卡组合" for 3, "十卡组合" for 10, "11卡组合" for 11.
std::string combined_card_name(std::size_t count);
// The name with "（还原中）" appended, once.
std::string mark_restoring(std::string_view name);
// The name with "（组合后改过）" appended, once.
std::string mark_changed_after_combine(std::string_view name);

}  // namespace tessomar_common::card_naming
