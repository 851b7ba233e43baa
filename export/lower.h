#pragma once
// The body of one Markdown card lowered to Typst markup. A pure text-to-text routine: it reads no
// file, runs no compiler and never fails; whatever the body holds, some Typst comes back, UTF-8
// and linear in the size of the body, that compiles. Every word the author wrote is kept: raw
// HTML gives the text a browser shows, a footnote keeps its blocks, a reference nothing defines
// stays as written; only a formula the conversion refuses is a placeholder, and the ledger says
// which.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/anchor.h"

namespace exporter {

// A formula the lowering wrote as Typst: its source, its Typst exactly as the output holds it, and
// whether it stands on its own lines. The conversion cannot know everything Typst refuses; the
// typesetter puts the formula's placeholder where Typst refuses one.
struct WrittenFormula {
  std::string tex;
  std::string typst;
  bool display = false;
};

// The state lent to one lowering. Empty, it lowers a card on its own: headings get no label, images
// are "〔图：description〕" (or "〔图〕") and links to headings are plain text. A caller that knows
// more fills it first.
struct LoweringLedger {
  // Footnote definitions shared by several bodies: (label, the definition's Markdown from its
  // "[^label]:" on, ending with a line break). A body's own definitions are replaced by the
  // matching shared ones, which are put in front of it with every shared definition they use.
  std::vector<std::pair<std::string, std::string>> shared_footnotes;
  // The anchor names of the body's headings; the lowering moves its position on by one heading
  // (outside footnote definitions). Of the rest of the ledger it writes only the formulas and the
  // flattening below.
  AnchorCursor anchors;
  // From an image's destination, cut before its first "?" or "#", to the file the Typst names.
  std::unordered_map<std::string, std::string> image_files;
  // For text that replaces its source, as a combined card does: what a typeset page leaves out is
  // kept as text instead. Raw HTML is written as text with its tags, an image without a file as
  // its Markdown, and a formula that cannot be converted with its whole source.
  bool lossless = false;
  // Filled by the lowering: the source of every formula it could not convert and wrote as a
  // placeholder, the main text's in their order, then those of the footnotes.
  std::vector<std::string> unrendered_formulas;
  // Filled by the lowering: every formula it wrote as Typst, in the order they were written.
  std::vector<WrittenFormula> formulas;
  // Set by the lowering when lists or quotes nested deeper than a reader follows were flattened.
  bool flattened = false;
};

// Lists and quotes open at most this deep in the typeset outputs, whatever else allows: no reader
// follows more, and the typesetters' time and memory grow with the depth times the length of what
// stands inside. What lies deeper joins the innermost one that opened.
inline constexpr int kReadableDepth = 8;

std::string lower_body_into(std::string_view body, LoweringLedger& ledger);

// The anchors of a body's headings that its own links name ("#…"), labelled `prefix` followed by
// the heading's normalized text (made unique with "-1", "-2" …); headings nobody links to get none.
AnchorCursor linked_heading_anchors(std::string_view body, std::string_view prefix);

// Typst markup escaping: a backslash before each of # $ * < > @ [ \ ] _ ` ~.
std::string esc(std::string_view text);
// A double-quoted Typst string literal.
std::string str_lit(std::string_view text);
// Appends escaped text so that Typst reads it as the author wrote it: no list item, heading,
// numbered item or term at a line start (after a line feed, at the start of content, after a list
// or heading marker), no comment from "//", and no shorthand ("--", "---", "...", "-?", "-"
// before a digit) turning the author's characters into others.
void push_text(std::string& out, std::string_view text);
// `push_text(out, esc(text))`, in one pass.
void push_escaped(std::string& out, std::string_view text);
// Whether a dollar-delimited span is mathematics (not two prices or a hashtag), from its source
// and its converted form.
bool looks_like_math(std::string_view tex, std::string_view typst);
// The grey placeholder that stands for a formula, showing its source (all of it where nothing
// may be left out): a line's, or a block of its own for a display.
std::string formula_placeholder(std::string_view tex, bool display, bool lossless);
// At most `n` characters, else the first `n` and "…".
std::string truncate_for_placeholder(std::string_view text, std::size_t n);
// Footnote labels are the same under full Unicode case folding.
bool same_label(std::string_view a, std::string_view b);
// What opens a link: an anchor the cursor knows, a target, or plain text.
std::string link_opening(std::string_view destination, const AnchorCursor& anchors);

}  // namespace exporter
