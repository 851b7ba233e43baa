// Putting a work's cards together as one book.

#include "export/book.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/card_text.h"
#include "common/utf8.h"
#include "export/combine.h"
#include "export/lower.h"
#include "export/markdown.h"

namespace exporter::book {

namespace {

using tessomar_common::utf8::trim;

// The fonts every layout falls back through: a Latin serif, then the Chinese serif, sans and kai.
constexpr std::string_view kFonts =
    "#set text(font: (\"Libertinus Serif\", \"Noto Serif CJK SC\", \"Noto Sans CJK SC\", \"LXGW WenKai\"), lang: \"zh\")\n";
constexpr std::string_view kChineseFonts = R"(("Noto Serif CJK SC", "Noto Sans CJK SC", "LXGW WenKai"))";

// Quotation marks, dashes and ellipses beside a Chinese or Japanese character or mark are that
// text's marks, full-width from its own font: the Latin font, which has them too, would draw them
// narrow, the dash in two pieces and the dots low. So are a doubled dash or ellipsis anywhere, and
// marks beside the zero-width no-break space the lowering writes where a formula, code, emphasis
// or a link stands between them and their Chinese neighbour. Elsewhere they stay Latin. (The
// middle dot is left to the Latin font: set apart from the text before it, it could open a line.)
std::string chinese_marks_rule(std::string_view fonts) {
  static constexpr std::string_view kScript =
      R"([\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Bopomofo}\u{3000}-\u{303F}\u{FE30}-\u{FE4F}\u{FEFF}\u{FF00}-\u{FFEF}])";
  static constexpr std::string_view kMarks = "[\u201C\u201D\u2018\u2019\u2014\u2015\u2026\u2025]";
  // The zero-width no-break space only tells the rule below the marks' neighbour: it goes from the page
  // after that rule has read it (show rules apply from the last set), so that text copied from
  // the page is the author's. Marks on both sides of one character are one match: matches do not
  // overlap.
  std::string out = "#show \"\\u{FEFF}\": none\n#show regex(\"";
  out += kMarks;
  out += "*";
  out += kScript;
  out += kMarks;
  out += "+|";
  out += kMarks;
  out += "+";
  out += kScript;
  out += "|\u2014\u2014|\u2026\u2026\"): set text(font: ";
  out += fonts;
  return out + ")\n";
}

// Chinese inside a formula (\text{为极大值}) in the body's Chinese face, not in whichever face the
// system lists first that has the characters (a Japanese sans one here): the math font first,
// then the layout's Chinese fonts.
std::string formula_text_rule(std::string_view fonts) {
  std::string out = "#show math.equation: set text(font: (\"New Computer Modern Math\", ";
  out += fonts.substr(1, fonts.size() - 2);
  return out + "))\n";
}

// Emphasis: no Chinese face has an italic, and Typst draws none where a face lacks it, so
// emphasised Chinese would look like the rest. A layout whose body is in a serif face sets it in
// the Kai face, as Chinese books do; one whose body is in the Kai face already marks each Chinese
// character with a dot under it: a dotted underline whose dots, one an em apart, begin half an em
// in (an underline keeps the text one run, as a reader copies it). Latin emphasis stays in the
// Latin italic.
constexpr std::string_view kKaiEmphasis = "#show emph: set text(font: (\"Libertinus Serif\", \"LXGW WenKai\"))\n";
constexpr std::string_view kDottedEmphasis =
    "#show emph: set text(font: (\"Libertinus Serif\", \"LXGW WenKai\", \"Noto Serif CJK SC\"))\n"
    "#show emph: it => { show regex(\"[\\\\p{Han}]+\"): underline.with(stroke: (thickness: 0.14em, dash: (0em, 1em), cap: \"round\"), offset: 0.3em, extent: -0.45em, evade: false); it }\n";

struct Layout {
  std::string_view slug;
  std::string_view rules;
  std::string_view chinese_fonts = kChineseFonts;  // the fonts of the marks in Chinese text
  std::string_view emphasis = kKaiEmphasis;
};

constexpr std::array<Layout, 4> kLayoutRules{{
    {"book",
     "#set page(width: 148mm, height: 210mm, margin: (inside: 20mm, outside: 16mm, y: 20mm), numbering: \"1\")\n"
     "#set text(size: 10.5pt)\n"
     "#set par(justify: true, first-line-indent: (amount: 2em, all: true), leading: 0.8em)\n"
     "#show heading.where(level: 1): it => { pagebreak(weak: true); v(2em); align(center, it); v(1em) }\n"},
    {"manuscript",
     "#set page(paper: \"a4\", margin: 25mm, numbering: \"1\")\n"
     "#set text(font: (\"LXGW WenKai\", \"Noto Serif CJK SC\"), size: 12pt)\n"
     "#set par(first-line-indent: (amount: 2em, all: true), leading: 1.2em, spacing: 1.2em)\n",
     R"(("LXGW WenKai", "Noto Serif CJK SC"))", kDottedEmphasis},
    {"academic",
     "#set page(paper: \"a4\", margin: 25mm, numbering: \"1\")\n"
     "#set text(size: 11pt)\n"
     "#set heading(numbering: \"1.1\")\n"
     "#set par(justify: true, first-line-indent: (amount: 2em, all: true), leading: 0.75em)\n"},
    {"essay",
     "#set page(paper: \"a4\", margin: (x: 28mm, y: 25mm), numbering: \"1\")\n"
     "#set text(size: 11pt)\n"
     "#set par(justify: true, first-line-indent: (amount: 2em, all: true), leading: 0.85em, spacing: 1.1em)\n"},
}};

std::string heading(unsigned depth, std::string_view title, CardFormat format) {
  const std::size_t level = std::min<std::size_t>(depth + 1, 6);
  std::string out(level, format == CardFormat::md ? '#' : '=');
  out += ' ';
  out += format == CardFormat::md ? combine::plain_as_markdown(trim(title)) : esc(trim(title));
  return out;
}

// The in-document link targets of a Markdown body.
class FragmentLinks : public markdown::Visitor {
 public:
  std::vector<std::string> fragments;
  void on(const markdown::Event& event) override {
    if (event.kind == markdown::Kind::link && event.phase == markdown::Event::Phase::start && event.text.starts_with("#"))
      fragments.emplace_back(event.text);
  }
};

// Whether lists and quotes of a Markdown body nest deeper than a reader follows.
class BlockDepth : public markdown::Visitor {
 public:
  bool too_deep = false;
  void on(const markdown::Event& event) override {
    if (event.kind != markdown::Kind::list && event.kind != markdown::Kind::block_quote) return;
    if (event.phase == markdown::Event::Phase::start) too_deep = too_deep || ++depth_ > kReadableDepth;
    else if (event.phase == markdown::Event::Phase::end) --depth_;
  }

 private:
  int depth_ = 0;
};

// Typst page rules of a card, which the book's layout overrides: "set page(" becomes a binding of
// its arguments, so the card still compiles and its pages follow the book.
bool disarm_page_rules(std::string& source) {
  bool found = false;
  std::size_t at = 0;
  while ((at = source.find("set page(", at)) != std::string::npos) {
    const bool word_start = at == 0 || !(std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_' || source[at - 1] == '-');
    if (word_start) {
      source.replace(at, 9, "let _ = (");
      found = true;
    }
    at += 9;
  }
  return found;
}

}  // namespace

std::optional<std::string> layout_preamble(std::string_view slug) {
  if (slug.empty()) slug = kDefaultLayout;
  for (const Layout& layout : kLayoutRules) {
    if (layout.slug == slug)
      return std::string(kFonts) + std::string(layout.rules) + chinese_marks_rule(layout.chinese_fonts) +
             formula_text_rule(layout.chinese_fonts) + std::string(layout.emphasis);
  }
  return std::nullopt;
}

std::string_view book_language(std::string_view text) {
  std::size_t chinese = 0;
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = tessomar_common::utf8::next(text, at);
    const bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (latin && !in_word) ++words;
    in_word = latin;
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF))
      ++chinese;
  }
  return chinese > 0 && chinese >= words ? "zh-CN" : "en";
}

std::string prose_fallback_rule(std::string_view family) {
  std::string quoted;
  for (const char c : family) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  // The ideographs, the CJK marks and the full-width forms: what a Latin face leaves to fallback.
  std::string out = R"(#show regex("[\\p{Han}\u{3000}-\u{303F}\u{FE30}-\u{FE4F}\u{FF00}-\u{FFEF}]+"): it => context {)";
  out += "\n";
  out += "  let now = text.font\n";
  out += "  set text(font: (if type(now) == array { now } else { (now,) }) + (\"";
  out += quoted;
  return out + "\",))\n  it\n}\n";
}

std::string card_preamble() {
  return std::string(kFonts) + chinese_marks_rule(kChineseFonts) + formula_text_rule(kChineseFonts) + std::string(kKaiEmphasis);
}

TypstBook typst_book(const std::vector<Node>& nodes) {
  TypstBook book;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    // A Markdown body keeps the indentation of its first line: four spaces open a code block.
    const bool markdown = node.folder || node.format == CardFormat::md;
    const std::string_view body = markdown ? tessomar_common::utf8::trim_lines(node.body) : trim(node.body);
    Piece piece;
    if (node.folder || node.format != CardFormat::typ) {
      std::string text;
      if (!body.empty() && !node.folder && node.format == CardFormat::txt) {
        text = combine::plain_as_typst(body);
      } else if (!body.empty()) {
        LoweringLedger ledger;
        // Appended piece by piece: GCC 12 at -O3 takes "c" + std::string for an overlapping copy.
        std::string prefix = "c";
        prefix += std::to_string(i + 1);
        prefix += '-';
        ledger.anchors = linked_heading_anchors(body, prefix);
        FragmentLinks links;
        markdown::Document(body).walk(links);
        for (const std::string& fragment : links.fragments) {
          if (!ledger.anchors.find(fragment) &&
              std::find(book.dangling_anchors.begin(), book.dangling_anchors.end(), fragment) == book.dangling_anchors.end())
            book.dangling_anchors.push_back(fragment);
        }
        text = lower_body_into(body, ledger);
        const std::string title(trim(node.title));
        for (const std::string& formula : ledger.unrendered_formulas)
          book.unrendered_formulas.push_back(title + "\uFF1A" + truncate_for_placeholder(trim(formula), 40));
        for (const WrittenFormula& f : ledger.formulas)
          piece.formulas.push_back({f.typst, formula_placeholder(f.tex, f.display, false),
                                    title + "\uFF1A" + truncate_for_placeholder(trim(f.tex), 40)});
        if (ledger.flattened) book.flattened.push_back(std::string(trim(node.title)));
      }
      if (node.folder || combine::title_goes_in(node.title, body))
        text = heading(node.depth, node.title, CardFormat::typ) + (text.empty() ? "\n" : "\n\n" + text);
      piece.text = std::move(text);
    } else {
      piece.node = i;
      piece.file = "cards/" + std::to_string(i + 1) + ".typ";
      piece.source = std::string(body);
      if (disarm_page_rules(piece.source)) book.page_setup_yielded.push_back(std::string(trim(node.title)));
      piece.text = "#include \"" + piece.file + "\"\n";
      if (combine::title_goes_in(node.title, body)) piece.text = heading(node.depth, node.title, CardFormat::typ) + "\n\n" + piece.text;
    }
    book.pieces.push_back(std::move(piece));
  }
  return book;
}

std::string cover(std::string_view title) {
  return "#page(numbering: none)[#align(center + horizon)[#text(size: 24pt, weight: \"bold\", " + str_lit(trim(title)) +
         ")\n\n#line(length: 30%, stroke: 0.6pt)]]\n#counter(page).update(1)\n";
}

std::string main_file(const std::string& preamble, const TypstBook& book, const std::vector<std::size_t>& left_out) {
  std::string out = preamble;
  for (const Piece& piece : book.pieces) {
    if (piece.node && std::find(left_out.begin(), left_out.end(), *piece.node) != left_out.end()) continue;
    if (piece.text.empty()) continue;
    out += '\n';
    out += piece.text;
    if (!out.ends_with('\n')) out += '\n';
  }
  return out;
}

MarkdownBook markdown_book(const std::vector<Node>& nodes) {
  MarkdownBook book;
  for (const Node& node : nodes) {
    const bool markdown = node.folder || node.format == CardFormat::md;
    const std::string_view body = markdown ? tessomar_common::utf8::trim_lines(node.body) : trim(node.body);
    if (!node.folder && node.format == CardFormat::typ) {
      book.typst_cards.push_back(std::string(trim(node.title)));
      continue;
    }
    std::string text = !node.folder && node.format == CardFormat::txt
                           ? tessomar_common::card_text::txt_hard_breaks(combine::plain_as_markdown(body))
                           : std::string(body);
    if (node.folder || node.format == CardFormat::md) {
      BlockDepth depth;
      markdown::Document(body).walk(depth);
      if (depth.too_deep) book.too_deep.push_back(std::string(trim(node.title)));
    }
    if (node.folder || combine::title_goes_in(node.title, body))
      text = heading(node.depth, node.title, CardFormat::md) + (text.empty() ? "" : "\n\n" + text);
    if (text.empty()) continue;
    if (!book.text.empty()) book.text += "\n\n";
    book.text += text;
  }
  if (!book.text.empty()) book.text += '\n';
  return book;
}

std::size_t visible_chars(const std::vector<Node>& nodes) {
  std::size_t count = 0;
  for (const Node& node : nodes) count += tessomar_common::card_text::written_chars(node.body, node.format);
  return count;
}

}  // namespace exporter::book
