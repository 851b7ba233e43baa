#pragma once
// A book put together from the cards of a work, for typesetting with Typst and for the formats
// pandoc writes from Markdown. Pure functions; any thread.
//
// The Typst form keeps each Typst card in a file of its own so that a card whose Typst fails can be
// named and left out while the rest of the book is still typeset.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/card_format.h"

namespace exporter::book {

using tessomar_common::CardFormat;

// One node of the book in tree order. A folder gives a heading and its own body (Markdown).
struct Node {
  std::string id;
  std::string title;
  std::string body;
  CardFormat format = CardFormat::md;
  bool folder = false;
  unsigned depth = 0;  // 0 for the book's top level
};

// The language a book is written in, as Word and e-book readers name it: "zh-CN" when its text
// holds at least as many Chinese characters as Latin words, else "en".
std::string_view book_language(std::string_view text);

// The built-in layouts, in the order the export dialog lists them.
inline constexpr std::string_view kLayouts[] = {"book", "manuscript", "academic", "essay"};
inline constexpr std::string_view kDefaultLayout = "essay";

// The Typst set-up of a layout: page, text and heading rules; none for a slug that is not a
// built-in layout. An empty slug is the default layout.
std::optional<std::string> layout_preamble(std::string_view slug);
// The set-up a single Typst card is previewed under: only the fonts; the card sets its own page.
std::string card_preamble();
// The rule that sets Chinese in the author's prose font `family` where the fonts in force lack it:
// each run of Chinese characters and marks keeps the font list a style gave it, with `family` added
// after it. A style's own choices come first; what they do not cover is drawn in the prose font,
// never in whichever face Typst finds first (another language's). Goes after the style's rules.
std::string prose_fallback_rule(std::string_view family);

// A formula of a Markdown card as the piece holds it, and what stands in its place should Typst
// refuse it: its placeholder, and how the export's answer names it (the card's title, "：" and the
// formula's first 40 characters).
struct PieceFormula {
  std::string typst;
  std::string placeholder;
  std::string name;
};

// One piece of the book's main Typst file. A Typst card's piece includes `file`, which holds the
// card's own text; every other piece is written into the main file as it stands.
struct Piece {
  std::string text;
  std::optional<std::size_t> node;  // index of the Typst card this piece includes
  std::string file;                 // for a Typst card: its file name, relative to the main file
  std::string source;               // for a Typst card: the text of that file
  std::vector<PieceFormula> formulas;  // for a Markdown card: the formulas its text holds
};

struct TypstBook {
  std::vector<Piece> pieces;
  // Titles of the Typst cards whose own page set-up gave way to the book's layout.
  std::vector<std::string> page_setup_yielded;
  // In-document link targets ("#…") that name no heading of the book.
  std::vector<std::string> dangling_anchors;
  // Formulas of Markdown cards the conversion refused, typeset as placeholders: each as the card's
  // title, "：" and the formula's first 40 characters.
  std::vector<std::string> unrendered_formulas;
  // Titles of the Markdown cards whose lists or quotes nest deeper than a reader follows: the
  // deeper levels were flattened.
  std::vector<std::string> flattened;
};

// The nodes as Typst: headings from titles (unless a body opens with its title), Markdown lowered
// with its links to headings kept, plain text escaped, Typst cards in files of their own with their
// page rules disarmed.
TypstBook typst_book(const std::vector<Node>& nodes);
// The book layout's cover: a page of its own, without a number, holding the work's title (as Word
// and EPUB exports give it) centred above a rule; the pages after it are numbered from 1.
std::string cover(std::string_view title);
// The main file: the preamble, then the pieces whose Typst card is not in `left_out`.
std::string main_file(const std::string& preamble, const TypstBook& book, const std::vector<std::size_t>& left_out = {});

struct MarkdownBook {
  std::string text;
  // Titles of Typst cards: pandoc cannot read them, so a Markdown, Word or e-book export refuses.
  std::vector<std::string> typst_cards;
  // Titles of the Markdown cards whose lists or quotes nest deeper than `kReadableDepth`.
  std::vector<std::string> too_deep;
};
// The nodes as one Markdown text: headings from titles, plain text escaped so it reads as written.
MarkdownBook markdown_book(const std::vector<Node>& nodes);

// The characters the author wrote in the nodes' bodies, each counted as its card is
// (card_text::written_chars of its format).
std::size_t visible_chars(const std::vector<Node>& nodes);

}  // namespace exporter::book
