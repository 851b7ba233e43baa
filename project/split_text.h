#pragma once
// Cutting one card's text into pieces for a split: at Markdown headings, at paragraphs or at
// sentences. Pure functions over valid UTF-8 text (card bodies as decoded); nothing here touches
// the disk.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/card_text.h"
#include "common/result.h"

namespace tessomar_project::split {

// One piece of a split: its title becomes the new card's name, its text (trimmed, never empty)
// the new card's body.
using Piece = tessomar_common::card_text::TitledPiece;

// Where a split cuts a card's text.
enum class SplitMode : std::uint8_t { headings, paragraphs, sentences };

// The body cut by `mode`. Fewer than two pieces means the text has no break point for that mode.
//   headings: a line that, after leading white space, starts with 1 to 6 "#" and an ASCII space
//     begins a section (text before the first heading is a section of its own); fence lines
//     (``` or ~~~ after leading white space) switch fenced blocks on and off without matching,
//     and nothing inside a fenced block is a heading;
//   paragraphs: cut at every "\n\n" exactly, fenced blocks not considered.
std::vector<Piece> pieces(std::string_view body, SplitMode mode);

// Appends the section (its lines joined by "\n", trimmed) as a piece unless it is blank. The title
// is the heading text when the first line is a heading, else the card-title rule.
void push_section(std::vector<Piece>& out, std::span<const std::string_view> lines);

// The body cut at sentences: a run of end marks with the closing marks after it ("？”", "！！",
// "?!)") ends one. A run holding "。", "！" or "？" always ends one; a run of ".", "!", "?" and "…"
// alone ends one at the end of a line or before white space. A piece never reaches across a line
// break outside fenced blocks, while fenced blocks stay whole.
std::vector<Piece> pieces_sentence(std::string_view body);

// Where the sentence pieces lie in the body, as byte ranges [begin, end) of its own text with its
// own line ends: the same cut as pieces_sentence, whose piece texts are these ranges with every
// CR LF made a LF. Linear in the body's length.
using Span = tessomar_common::card_text::Span;
std::vector<Span> sentence_spans(std::string_view body);

// Appends the buffer, trimmed, as a piece unless it is blank, and empties it.
void flush_sentence(std::vector<Piece>& out, std::string& buffer);

// The name of the `number`-th new card (counted from 1): the piece title when cutting at
// headings, else the number with at least two digits, a space and the title ("01 开头").
std::string piece_name(SplitMode mode, std::size_t number, std::string_view title);

// The format of the cards a split makes from a card file at `rel` (project-relative path): the
// card's own format, "md" when its name gives none. Typst cards are refused.
tessomar_common::Result<std::string> split_format(std::string_view rel);

}  // namespace tessomar_project::split
