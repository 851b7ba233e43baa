#pragma once
// Markdown read with cmark-gfm (tables, footnotes, strikethrough and task lists) and a math
// extension of our own ($…$ inline, $$…$$ display), handed out as a stream of events: the start
// and end of each element and its leaves, with source byte ranges where the lowering needs them.
// What the parser's tree does not say as written (a footnote reference's own label, where a
// definition's marker starts) is rebuilt from the source bytes. The parser keeps a footnote
// definition only when something references it, and a reference only when its label is defined
// (else it is the text it was written as); a document that must see every one of both asks so.
//
// A Document owns its parse tree; walks only read it, so several threads may walk one document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace exporter::markdown {

enum class Kind : std::uint8_t {
  // Elements, with a start and an end event.
  paragraph,
  heading,
  block_quote,
  code_block,
  html_block,
  list,
  item,
  table,
  table_head,
  table_row,
  table_cell,
  emphasis,
  strong,
  strikethrough,
  link,
  image,
  footnote_definition,
  // Leaves, one event each.
  text,
  code,
  inline_math,
  display_math,
  html,
  inline_html,
  footnote_reference,
  soft_break,
  hard_break,
  rule,
  task_marker,
};

enum class Alignment : std::uint8_t { none, left, center, right };

struct Event {
  enum class Phase : std::uint8_t { start, end, leaf };
  Phase phase = Phase::leaf;
  Kind kind = Kind::text;
  // Text, code, math source, HTML; a link's or image's destination; a code block's info string;
  // a footnote's label (a reference's as written in the reference).
  std::string_view text;
  // An image's or link's title.
  std::string_view title;
  int level = 0;         // a heading's level
  bool flag = false;     // an ordered list; a ticked task; a fenced code block
  std::span<const Alignment> alignments;  // a table's columns
  // Source byte range: a footnote definition from its "[^" to its end, a footnote reference.
  std::size_t begin = 0;
  std::size_t end = 0;
};

class Visitor {
 public:
  virtual ~Visitor() = default;
  virtual void on(const Event& event) = 0;
};

// Whether the parser reads `text` byte for byte: valid UTF-8 without NUL characters. The parser
// reads each invalid sequence and each NUL as U+FFFD, which moves every byte after it.
bool is_readable(std::string_view text);
// The text as the parser reads it.
std::string readable(std::string_view text);

class Document {
 public:
  // Parses `source`, which must outlive the document. Source ranges of the events are byte offsets
  // into `source` when it is readable, else into `readable(source)`. With `every_footnote`, every
  // footnote definition and every reference written as "[^label]" is an event, defined or not:
  // the parse then reads the source with a reference and a definition of each label after it.
  explicit Document(std::string_view source, bool every_footnote = false);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void walk(Visitor& visitor) const;

  struct Tree;  // the parse tree and the text it was read from

 private:
  std::unique_ptr<Tree> tree_;
};

}  // namespace exporter::markdown
