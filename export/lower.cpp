// Markdown to Typst: shared footnotes, one walk for the text and every footnote body, the
// footnotes put in where they are referenced, and the final tidy.

#include "export/lower.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>

#include "common/card_text.h"
#include "common/utf8.h"
#include "export/html_text.h"
#include "export/markdown.h"
#include "export/math/latex_to_typst.h"
#include "export/math/marks.h"

namespace exporter {

namespace {

namespace md = markdown;
namespace utf8 = tessomar_common::utf8;
using md::Event;
using md::Kind;
using Phase = Event::Phase;

constexpr std::string_view kCodeLanguages[] = {
    "rust", "json", "toml", "yaml", "bash",     "py",       "js",   "ts",   "sh",         "c",          "java",  "shell",
    "cpp",  "go",   "html", "css",  "sql",      "typst",    "markdown", "md", "xml", "javascript", "typescript", "python"};

std::optional<std::string> code_language(std::string_view info) {
  const std::string lang = utf8::to_lower(utf8::trim(info));
  for (std::string_view known : kCodeLanguages) {
    if (lang == known) return lang;
  }
  return std::nullopt;
}

bool is_cjk(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Characters of scripts written without spaces between words: Han, kana, bopomofo and their
// punctuation and full-width forms. A line break of the source between two of them is no space.
// Hangul is not among them: Korean puts spaces between words.
bool joins_without_space(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF9F) || (c >= 0xFFE0 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Quotation marks, dashes, ellipses and the middle dot that Chinese and Latin text share: beside a
// character of a script written without spaces they are that script's marks.
bool shared_mark(char32_t c) {
  return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || c == 0x2014 || c == 0x2015 || c == 0x2025 ||
         c == 0x2026 || c == 0x00B7;
}

// A run of shared marks at one edge of a text, seen from inside the text: the character beyond
// the run within the text (0 where the run fills the text), and whether the run doubles a dash or
// an ellipsis, as only Chinese text does ("——", "……").
struct MarkRun {
  std::size_t begin = 0;  // byte offsets of the run in the text
  std::size_t end = 0;
  char32_t beyond = 0;
  bool doubled = false;
};

std::size_t previous_char_start(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

MarkRun leading_marks(std::string_view text) {
  MarkRun run;
  char32_t previous = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t here = at;
    const char32_t c = utf8::next(text, at);
    if (!shared_mark(c)) {
      run.beyond = c;
      run.end = here;
      return run;
    }
    run.doubled = run.doubled || (c == previous && (c == 0x2014 || c == 0x2026));
    previous = c;
  }
  run.end = text.size();
  return run;
}

MarkRun trailing_marks(std::string_view text) {
  MarkRun run;
  run.begin = run.end = text.size();
  char32_t previous = 0;
  while (run.begin > 0) {
    const std::size_t start = previous_char_start(text, run.begin);
    std::size_t read = start;
    const char32_t c = utf8::next(text, read);
    if (!shared_mark(c)) {
      run.beyond = c;
      return run;
    }
    run.doubled = run.doubled || (c == previous && (c == 0x2014 || c == 0x2026));
    previous = c;
    run.begin = start;
  }
  return run;
}

// The last character of a text that is neither a shared mark nor white space, 0 when it has none.
char32_t last_letter(std::string_view text) {
  for (std::size_t at = text.size(); at > 0;) {
    const std::size_t start = previous_char_start(text, at);
    std::size_t read = start;
    const char32_t c = utf8::next(text, read);
    if (!shared_mark(c) && !utf8::is_white_space(c)) return c;
    at = start;
  }
  return 0;
}

// The first character of a text that is neither a shared mark nor white space, 0 when it has none.
char32_t first_letter(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = utf8::next(text, at);
    if (!shared_mark(c) && !utf8::is_white_space(c)) return c;
  }
  return 0;
}

// Written beside a run of shared marks that is Chinese by its neighbours in the paragraph but has
// no Chinese character beside it in its own text (a formula, code, emphasis or a link stands
// between): the preamble's rule for Chinese marks takes this zero-width no-break space for a
// Chinese character, so that the marks get the Chinese font as they do beside one, and takes it
// off the page. An escape, so that a combined card's source shows it.
constexpr std::string_view kChineseMarkContext = "\\u{FEFF}";

// Marks and signs that may not start a line (middle marks, the iteration and prolonged-sound marks,
// ellipses, units) which Typst's line breaking still puts at a line start after an inline object (a
// formula's box, code, a link, a footnote mark, an image): the Unicode rules that keep them with
// what comes before rank below the one that allows a break after an object. Closing brackets,
// commas, full stops and quotation, question and exclamation marks are kept by rules ranking
// above it, as opening marks are kept with what follows them, so they need nothing.
constexpr std::u32string_view kHeldAfterObject = U"；：・·ー々〻ゝゞヽヾ‼⁇⁈⁉…‥℃℉°′″％%‰〜";
// A word joiner, written between such an object and such a mark, holds them together; by its
// name, so that a combined card's source holds no invisible character ("；" ends the call, and
// the marks "々" or "ー" cannot run on into the name).
constexpr std::string_view kWordJoiner = "#sym.wj;";

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the character at `at` follows an odd run of backslashes.
bool escaped_at(std::string_view text, std::size_t at) {
  std::size_t run = 0;
  while (run < at && text[at - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

// Whether Typst's markup reads what stands at `at` of `out` as the start of a line, where "-",
// "+", "=", "/" and digits with a full stop open a list item, heading or term: after a line feed,
// at the start of content ("["), and after the marker of a heading or list item written there.
bool starts_markup_line(std::string_view out, std::size_t at) {
  auto opens = [&out](std::size_t k) {
    return k == 0 || out[k - 1] == '\n' || (out[k - 1] == '[' && !escaped_at(out, k - 1));
  };
  if (opens(at)) return true;
  if (out[at - 1] != ' ' || at < 2) return false;
  std::size_t k = at - 1;
  if (out[k - 1] == '-' || out[k - 1] == '+') {
    --k;
  } else {
    while (k > 0 && out[k - 1] == '=') --k;
    if (k == at - 1) return false;
  }
  if (escaped_at(out, k)) return false;
  while (k > 0 && out[k - 1] == ' ') --k;
  return opens(k);
}

// Converted math that Typst can read inside "$…$": string literals closed, no dollar sign of its
// own beyond those of the frames and phantoms the conversion writes, no comment opened by "//" or
// "/*" (the character after the slash is escaped instead), and no backslash escaping the closing
// dollar sign. Nothing when that cannot be had.
std::optional<std::string> safe_math(std::string_view m) {
  std::string out;
  bool in_literal = false;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    if (c == '"' && !escaped_at(m, i)) in_literal = !in_literal;
    // The conversion's frames, phantoms, colours and sizes open their formula after "(" or ", ".
    if (c == '$' && !in_literal && !escaped_at(m, i) && !m.substr(0, i + 1).ends_with("($") &&
        !m.substr(0, i + 1).ends_with(", $") && m.compare(i, math::kWrappedEnd.size(), math::kWrappedEnd) != 0)
      return std::nullopt;
    if (!in_literal && c == '/' && i + 1 < m.size() && (m[i + 1] == '/' || m[i + 1] == '*') && !escaped_at(m, i)) {
      out += "/\\";
      out.push_back(m[i + 1]);
      ++i;
      continue;
    }
    out.push_back(c);
  }
  if (in_literal || escaped_at(m, m.size())) return std::nullopt;
  return out;
}

std::string rendered_image_source(std::string_view alt, std::string_view destination, std::string_view title) {
  std::string source = "![" + std::string(alt) + "](" + std::string(destination);
  if (!title.empty()) source += " \"" + std::string(title) + "\"";
  return source + ")";
}

std::string inline_placeholder(std::string_view tex, bool lossless) {
  std::string out = R"(#text(fill: rgb("#999999"), size: 0.9em, style: "italic")[〔公式: )";
  push_escaped(out, lossless ? std::string(tex) : truncate_for_placeholder(tex, 60));
  return out + "〕]";
}

std::string display_placeholder(std::string_view tex, bool lossless) {
  std::string out =
      R"(#block(width: 100%, fill: rgb("#f5f5f5"), stroke: 0.5pt + rgb("#cccccc"), inset: 0.6em, radius: 2pt)[#align(center)[#text(fill: rgb("#999999"), size: 0.9em)[公式渲染失败：)";
  push_escaped(out, lossless ? std::string(tex) : truncate_for_placeholder(tex, 80));
  return "\n" + out + "]]]\n\n";
}

}  // namespace

std::string formula_placeholder(std::string_view tex, bool display, bool lossless) {
  if (!display) return inline_placeholder(tex, lossless);
  return std::string(utf8::trim(display_placeholder(tex, lossless)));
}

namespace {

// Trimmed, and no more than one blank line in a row.
std::string tidied(std::string_view text) {
  const std::string_view trimmed = utf8::trim(text);
  std::string out;
  out.reserve(trimmed.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t run = trimmed.find("\n\n\n", at);
    if (run == std::string_view::npos) {
      out.append(trimmed.substr(at));
      return out;
    }
    out.append(trimmed.substr(at, run + 2 - at));
    at = trimmed.find_first_not_of('\n', run);
    if (at == std::string_view::npos) return out;
  }
}

// Typst allows 64 nested show rules. What the lowering nests (quotes, lists, emphasis, links)
// opens only while its own count stays within a budget, so that whatever a body holds still
// compiles: a deeper element keeps its text and loses its markup, and the output stays linear in
// the body. A quote takes four of Typst's levels, a list two, an inline element one. Footnote
// bodies have a budget of their own, as they stand wherever their reference does.
constexpr int kNestingBudget = 28;
constexpr int kFootnoteNestingBudget = 10;
// How deep footnotes open inside footnotes; a reference deeper down is written as its label.
constexpr int kFootnoteDepth = 2;

int nesting_cost(Kind k) {
  switch (k) {
    case Kind::block_quote: return 4;
    case Kind::list: return 2;
    case Kind::emphasis:
    case Kind::strong:
    case Kind::strikethrough:
    case Kind::link: return 1;
    default: return 0;
  }
}

// The rendered body of every footnote definition, by its label as written. A footnote reference,
// in the main text and in a body, stands there as a mark until the walk is done and every body is
// known: NUL, the reference's number in `labels`, NUL. No text of the author holds NUL (the
// parser reads it as U+FFFD), so a mark is never the author's.
struct Footnotes {
  struct Body {
    std::string text;
    std::vector<std::string> unrendered;  // formulas shown as placeholders
  };
  std::unordered_map<std::string, Body> bodies;
  std::vector<std::string> labels;                          // of the marks
  std::unordered_map<std::string, std::size_t> references;  // how often each label is referenced
};

// Blocks and inlines written as Typst: the main text, or the body of one footnote definition,
// which gets every event between the definition's start and end.
class Renderer : public md::Visitor {
 public:
  enum class Mode : std::uint8_t { main, footnote };

  Renderer(LoweringLedger& ledger, Footnotes& footnotes, Mode mode)
      : ledger_(ledger), footnotes_(footnotes), mode_(mode),
        budget_(mode == Mode::main ? kNestingBudget : kFootnoteNestingBudget) {}

  std::string take() { return std::move(out_); }
  std::vector<std::string> take_unrendered() { return std::move(unrendered_); }

  void on(const Event& e) override {
    if (skip_ > 0) {
      if (e.kind == Kind::image) {
        if (e.phase == Phase::start) ++skip_;
        if (e.phase == Phase::end && --skip_ == 0 && alt_) write_image_source();
      } else if (alt_ && (e.kind == Kind::text || e.kind == Kind::code)) {
        alt_->alt += e.text;
      }
      return;
    }
    if (e.phase == Phase::leaf) return leaf(e);
    if (e.kind != Kind::emphasis && e.kind != Kind::strong && e.kind != Kind::strikethrough && e.kind != Kind::link) {
      // An image stands in the line as an object; everything else ends the run of inline text.
      if (e.kind == Kind::image && e.phase == Phase::start) object_written(output());
      else end_inline_run();
    } else {
      element_boundary();
    }
    const bool start = e.phase == Phase::start;
    if (const int cost = nesting_cost(e.kind); cost > 0) {
      const bool block = e.kind == Kind::list || e.kind == Kind::block_quote;
      if (start) {
        const bool opened = used_ + cost <= budget_ && (!block || blocks_open_ < kReadableDepth);
        open_.push_back(opened);
        if (!opened) {
          if (block) ledger_.flattened = true;
          return;
        }
        used_ += cost;
        if (block) ++blocks_open_;
      } else {
        const bool opened = !open_.empty() && open_.back();
        if (!open_.empty()) open_.pop_back();
        if (!opened) return;
        used_ -= cost;
        if (block) --blocks_open_;
      }
    }
    std::string& o = output();
    switch (e.kind) {
      case Kind::paragraph:
        if (start) {
          paragraphs_.push_back(o.size());
        } else {
          const std::size_t at = paragraphs_.empty() ? o.size() : paragraphs_.back();
          if (!paragraphs_.empty()) paragraphs_.pop_back();
          const std::string_view own = std::string_view(o).substr(std::min(at, o.size()));
          if (own.find("#linebreak()") != std::string_view::npos || (own.size() >= 3 && own.starts_with("\u3000"))) {
            const std::string wrapped = "#{ set par(first-line-indent: 0pt); [" + std::string(own) + "] }";
            o.resize(at);
            o += wrapped;
          }
          o += "\n\n";
        }
        break;
      case Kind::heading:
        if (mode_ == Mode::footnote) {
          // A heading of a footnote is no heading of the document: its words, in bold.
          o += start ? "#strong[" : "]\n\n";
        } else if (start) {
          o.append(static_cast<std::size_t>(std::clamp(e.level, 1, 6)), '=');
          o += ' ';
        } else {
          if (auto name = ledger_.anchors.next_heading_anchor()) o += " #label(" + str_lit(*name) + ")";
          o += "\n\n";
        }
        break;
      case Kind::block_quote: o += start ? "#quote(block: true)[" : "]\n\n"; break;
      case Kind::code_block:
        if (start) {
          code_.emplace();
          if (e.flag) language_ = code_language(e.text);
          else language_.reset();
        } else if (e.flag && utf8::trim(e.text) == "math") {
          // A fence of the language "math" holds a display formula, as GitHub shows it.
          math(code_ ? utf8::trim(*code_) : std::string_view(), true);
          code_.reset();
        } else {
          o += "#raw(" + str_lit(code_ ? *code_ : std::string()) + ", block: true";
          if (language_) o += ", lang: " + str_lit(*language_);
          o += ")\n\n";
          code_.reset();
        }
        break;
      case Kind::html_block:
        if (!start) o += "\n\n";
        break;
      case Kind::list:
        if (start) {
          lists_.push_back(e.flag);
        } else {
          if (!lists_.empty()) lists_.pop_back();
          o += "\n";
        }
        break;
      case Kind::item:
        // Items of lists too deep to open stand as lines of the innermost list that opened; one
        // that holds nothing before a deeper item or its end (a level of nesting alone) goes.
        drop_empty_flattened_item(o);
        if (start) {
          const bool flattened = !open_.empty() && !open_.back();
          const std::size_t from = o.size();
          if (!o.empty() && o.back() != '\n' && (items_open_ > 0 || lists_.empty())) o += "\n";
          if (!lists_.empty()) {
            for (std::size_t i = 1; i < lists_.size(); ++i) o += "  ";
            o += lists_.back() ? "+ " : "- ";
          }
          if (flattened) flattened_item_ = std::pair{from, o.size()};
          ++items_open_;
        } else {
          if (items_open_ > 0) --items_open_;
          o += "\n";
        }
        break;
      case Kind::table:
        if (start) {
          alignments_.assign(e.alignments.begin(), e.alignments.end());
          cells_.clear();
          header_cells_ = 0;
        } else {
          write_table();
        }
        break;
      case Kind::table_head:
        if (!start) header_cells_ = cells_.size();
        break;
      case Kind::table_cell:
        if (start) {
          cell_.clear();
          in_cell_ = true;
        } else {
          in_cell_ = false;
          cells_.emplace_back(utf8::trim(cell_));
          cell_.clear();
        }
        break;
      // A call's closing "]" is followed by ";", which ends the call (so a "[" or "(" after it is
      // the author's text) and, unlike a zero-width space, is no break opportunity: Typst's line
      // breaking then keeps closing punctuation off the start of a line.
      // A middle mark after one is held to it as after an object: the Chinese marks' own font
      // (a show rule of the preamble) otherwise lets the line break before it.
      case Kind::emphasis:
        o += start ? "#emph[" : "];";
        after_object_ = !start;
        break;
      case Kind::strong:
        o += start ? "#strong[" : "];";
        after_object_ = !start;
        break;
      case Kind::strikethrough:
        o += start ? "#strike[" : "];";
        after_object_ = !start;
        break;
      case Kind::link:
        o += start ? link_opening(e.text, ledger_.anchors) : "];";
        after_object_ = !start;
        break;
      case Kind::image:
        if (start) image(e);
        break;
      default: break;
    }
  }

 private:
  std::string& output() { return in_cell_ ? cell_ : out_; }

  void drop_empty_flattened_item(std::string& o) {
    if (flattened_item_ && flattened_item_->second == o.size()) o.resize(flattened_item_->first);
    flattened_item_.reset();
  }

  void leaf(const Event& e) {
    std::string& o = output();
    switch (e.kind) {
      case Kind::text:
        if (code_) *code_ += e.text;
        else text(o, e.text);
        return;
      case Kind::code:
        object_written(o);
        o += "#raw(" + str_lit(e.text) + ")";
        after_object_ = true;
        return;
      case Kind::inline_math:
        object_written(o);
        math(e.text, false);
        after_object_ = true;
        return;
      case Kind::footnote_reference:
        object_written(o);
        o += '\0';
        o += std::to_string(footnotes_.labels.size());
        o += '\0';
        footnotes_.labels.emplace_back(e.text);
        after_object_ = true;
        return;
      case Kind::soft_break:
        soft_break_ = SoftBreak{o.size(), before_chinese_, after_object_};
        after_object_ = false;
        o += ' ';
        return;
      case Kind::display_math: math(e.text, true); break;
      case Kind::html:
        // A page shows what a browser shows of raw HTML: its text without the tags.
        if (ledger_.lossless) push_escaped(o, e.text);
        else push_escaped(o, html_text(e.text));
        break;
      case Kind::inline_html:
        if (ledger_.lossless || disallowed_tag(e.text)) push_escaped(o, e.text);
        break;
      case Kind::hard_break: o += "#linebreak()\n"; break;
      case Kind::rule: o += "#line(length: 100%)\n\n"; break;
      case Kind::task_marker: o += e.flag ? "☑ " : "☐ "; break;
      default: break;
    }
    // Whatever else stands between a line break and the next text keeps the break a space.
    end_inline_run();
  }

  // What a line break of the source and the shared marks beside an object read of the text around
  // them ends here; marks still waiting for their next letter are what they are by the one before.
  void end_inline_run() {
    if (open_marks_ && open_marks_->chinese) output().insert(open_marks_->offset, kChineseMarkContext);
    open_marks_.reset();
    soft_break_.reset();
    after_object_ = false;
    after_text_ = false;
    run_started_ = false;
    before_chinese_ = false;
    letter_ = 0;
  }

  // Emphasis, a strikethrough or a link opens or closes: its text is of the paragraph's run, but
  // Typst's rule for Chinese marks no longer sees the text on its other side.
  void element_boundary() {
    after_text_ = false;
    run_started_ = true;
  }

  // Before an inline object (a formula, code, a footnote mark, an image): a line break before it
  // is a space unless the text before it is Chinese; the object itself is no Chinese text.
  void object_written(std::string& o) {
    join_lines_at_break(o, false);
    if (open_marks_ && open_marks_->chinese) {
      o.insert(open_marks_->offset, kChineseMarkContext);
      open_marks_.reset();
    }
    after_text_ = false;
    run_started_ = true;
    before_chinese_ = false;
  }

  // Whether a run of shared marks is Chinese by its neighbours: with a Chinese letter on either
  // side of it in the paragraph, objects and other marks skipped (0 where the side has none yet).
  // A doubled dash or ellipsis is Chinese by itself (the preamble's rule knows it too).
  static bool chinese_by_neighbours(char32_t before, char32_t after) {
    return joins_without_space(before) || joins_without_space(after);
  }

  void text(std::string& o, std::string_view t) {
    if (t.empty()) return;
    const MarkRun lead = leading_marks(t);
    const MarkRun trail = trailing_marks(t);
    std::size_t first = 0;
    const char32_t first_char = utf8::next(t, first);
    // The text after a line break, as the break sees it: Chinese, or a Chinese mark.
    const bool starts_chinese =
        shared_mark(first_char) ? lead.doubled || chinese_by_neighbours(letter_, lead.beyond) : joins_without_space(first_char);
    join_lines_at_break(o, starts_chinese);
    // Marks that closed a text before and wait for the next letter, should this text have it. A
    // Chinese character written straight after them is beside them for the preamble's rule.
    if (open_marks_) {
      const char32_t letter = first_letter(t);
      const bool beside = open_marks_->offset == o.size() && joins_without_space(lead.beyond);
      if (!beside && (open_marks_->chinese || joins_without_space(letter))) {
        o.insert(open_marks_->offset, kChineseMarkContext);
        open_marks_.reset();
      } else if (beside || letter != 0) {
        open_marks_.reset();
      }
    }
    if (after_object_ && kHeldAfterObject.find(first_char) != std::u32string_view::npos) o += kWordJoiner;
    after_object_ = false;
    // Marks opening the text after an object, emphasis or a link, with no Chinese character after
    // them in the text, that are Chinese by what stands before.
    const bool lead_marked = lead.end > 0 && run_started_ && !after_text_ && !joins_without_space(lead.beyond) &&
                             chinese_by_neighbours(letter_, 0);
    if (lead_marked) o += kChineseMarkContext;
    push_escaped(o, t);
    // Marks closing the text with no Chinese character before them in it (nor, filling the text,
    // at the end of the text written straight before): Chinese by the letter before them or by
    // the next letter, which a later text may bring; until then they wait.
    const bool beside = trail.begin > 0 ? joins_without_space(trail.beyond) : after_text_ && marks_beside_chinese_;
    if (trail.begin < t.size() && !beside) {
      const char32_t letter = last_letter(t.substr(0, trail.begin));
      const bool chinese = chinese_by_neighbours(letter != 0 ? letter : letter_, 0);
      if (!(lead_marked && trail.begin == 0)) open_marks_ = OpenMarks{o.size(), chinese};
      before_chinese_ = chinese || lead_marked || trail.doubled;
    } else {
      const char32_t last = last_char_of(t);
      before_chinese_ = shared_mark(last) || joins_without_space(last);
    }
    if (const char32_t l = last_letter(t); l != 0) letter_ = l;
    marks_beside_chinese_ = trail.begin == t.size() ? joins_without_space(last_char_of(t)) : beside;
    after_text_ = true;
    run_started_ = true;
  }

  static char32_t last_char_of(std::string_view text) {
    std::size_t at = previous_char_start(text, text.size());
    return utf8::next(text, at);
  }

  // The space a line break of the source left goes when the text on either side of it is Chinese
  // (emphasis and links may open or close between): East Asian text joins its lines.
  void join_lines_at_break(std::string& o, bool next_chinese) {
    if (!soft_break_) return;
    const SoftBreak at = *soft_break_;
    soft_break_.reset();
    if (at.offset >= o.size() || o[at.offset] != ' ' || !(at.before_chinese || next_chinese)) return;
    o.erase(at.offset, 1);
    after_object_ = at.after_object;
  }

  void math(std::string_view tex, bool display) {
    std::string& o = output();
    auto converted = math::latex_to_typst_math(tex);
    std::optional<std::string> m;
    if (converted) m = safe_math(*converted);
    if (!m) {
      unrendered_.emplace_back(tex);
      o += display ? display_placeholder(tex, ledger_.lossless) : inline_placeholder(tex, ledger_.lossless);
    } else if (!looks_like_math(tex, *m)) {
      push_escaped(o, display ? "$$ " + std::string(tex) + " $$" : "$" + std::string(tex) + "$");
    } else if (display) {
      ledger_.formulas.push_back({std::string(tex), "$ " + *m + " $", true});
      o += "\n" + ledger_.formulas.back().typst + "\n\n";
    } else {
      ledger_.formulas.push_back({std::string(tex), "#box[$" + *m + "$]", false});
      o += ledger_.formulas.back().typst + ";";
    }
  }

  void image(const Event& e) {
    std::string& o = output();
    std::string_view key = e.text;
    key = key.substr(0, std::min(key.find('?'), key.find('#')));
    if (auto file = ledger_.image_files.find(std::string(key)); file != ledger_.image_files.end()) {
      if (o.empty() || o.ends_with("\n\n")) o += "#figure(image(" + str_lit(file->second) + ", width: 78%))\n\n";
      else o += "#box(image(" + str_lit(file->second) + ", height: 1.2em))";
    } else {
      alt_ = Alt{std::string(e.text), std::string(e.title), {}};
    }
    skip_ = 1;
    after_object_ = true;
  }

  // An image without a file: as its Markdown where nothing may be left out, else a mark that keeps
  // the image's description ("〔图：…〕"), or "〔图〕" when it has none.
  void write_image_source() {
    std::string& o = output();
    if (ledger_.lossless) {
      push_escaped(o, rendered_image_source(alt_->alt, alt_->destination, alt_->title));
    } else if (utf8::trim(alt_->alt).empty()) {
      o += "〔图〕";
    } else {
      o += "〔图：";
      push_escaped(o, utf8::trim(alt_->alt));
      o += "〕";
    }
    alt_.reset();
  }

  void write_table() {
    std::string& o = output();
    if (!cells_.empty()) {
      std::size_t columns = alignments_.size();
      if (columns == 0) columns = std::max<std::size_t>(header_cells_, 1);
      o += "#table(\n  columns: " + std::to_string(columns) + ",\n  align: (";
      for (std::size_t i = 0; i < columns; ++i) {
        if (i > 0) o += ", ";
        const md::Alignment a = i < alignments_.size() ? alignments_[i] : md::Alignment::none;
        o += a == md::Alignment::center ? "center" : a == md::Alignment::right ? "right" : "left";
      }
      o += "),\n  stroke: 0.5pt + luma(200),\n";
      std::size_t next = 0;
      if (header_cells_ > 0) {
        o += "  table.header(";
        for (; next < std::min(header_cells_, cells_.size()); ++next) {
          if (next > 0) o += ", ";
          o += "[" + cells_[next] + "]";
        }
        o += "),\n";
      }
      for (; next < cells_.size(); ++next) o += "  [" + cells_[next] + "],\n";
      o += ")";
    }
    o += "\n\n";
    cells_.clear();
    header_cells_ = 0;
    alignments_.clear();
  }

  struct Alt {
    std::string destination;
    std::string title;
    std::string alt;
  };

  LoweringLedger& ledger_;
  Footnotes& footnotes_;
  const Mode mode_;
  const int budget_;
  int used_ = 0;
  std::vector<bool> open_;  // for each element that may nest, whether it was opened
  std::string out_;
  std::string cell_;
  bool in_cell_ = false;
  std::vector<std::size_t> paragraphs_;
  std::vector<bool> lists_;  // the opened lists, whether each is ordered
  std::size_t items_open_ = 0;  // items of every list, opened or not
  int blocks_open_ = 0;          // lists and quotes opened
  // Where the marker of the last item of a list too deep to open begins and ends.
  std::optional<std::pair<std::size_t, std::size_t>> flattened_item_;
  std::optional<std::string> code_;
  std::optional<std::string> language_;
  std::vector<md::Alignment> alignments_;
  std::vector<std::string> cells_;
  std::size_t header_cells_ = 0;
  int skip_ = 0;
  std::optional<Alt> alt_;
  struct SoftBreak {
    std::size_t offset;  // of the space written for it
    bool before_chinese;
    bool after_object;  // what was written before it
  };
  std::optional<SoftBreak> soft_break_;
  // Whether an inline object was written last.
  bool after_object_ = false;
  // Whether text was written last (no object, emphasis or link opened or closed since), and
  // whether it ends in a Chinese character or in shared marks straight after one.
  bool after_text_ = false;
  bool marks_beside_chinese_ = false;
  // Whether what was written last is Chinese text or a Chinese mark, as a line break sees it.
  bool before_chinese_ = false;
  // The last character of the inline run that is neither a shared mark nor white space.
  char32_t letter_ = 0;
  // Whether anything of the inline run has been written.
  bool run_started_ = false;
  // Shared marks that closed a text with no Chinese character before them in it: where their
  // Chinese context goes, and whether they are Chinese by the letter before them already.
  struct OpenMarks {
    std::size_t offset;
    bool chinese;
  };
  std::optional<OpenMarks> open_marks_;
  std::vector<std::string> unrendered_;
};

// The one walk: the main text to its renderer, each footnote definition to a renderer of its own.
class Walk : public md::Visitor {
 public:
  Walk(LoweringLedger& ledger, Footnotes& footnotes)
      : ledger_(ledger), footnotes_(footnotes), main_(ledger, footnotes, Renderer::Mode::main) {}

  Renderer& main() { return main_; }

  void on(const Event& e) override {
    if (e.kind == Kind::footnote_reference) ++footnotes_.references[std::string(e.text)];
    if (e.kind == Kind::footnote_definition) {
      if (e.phase == Phase::start) {
        label_ = std::string(e.text);
        body_.emplace(ledger_, footnotes_, Renderer::Mode::footnote);
      } else if (body_) {
        footnotes_.bodies[label_] = Footnotes::Body{tidied(body_->take()), body_->take_unrendered()};
        body_.reset();
      }
      return;
    }
    if (body_) body_->on(e);
    else main_.on(e);
  }

 private:
  LoweringLedger& ledger_;
  Footnotes& footnotes_;
  Renderer main_;
  std::string label_;
  std::optional<Renderer> body_;
};

// The text with its footnote marks replaced: a reference becomes the footnote with its body when
// it is the first reference to it, the number it got when it is a later one, and the label as
// written when nothing defines exactly that label. Each body is written once, so the output stays
// linear in the body.
class FootnoteWriter {
 public:
  FootnoteWriter(const Footnotes& footnotes, std::vector<std::string>& unrendered)
      : footnotes_(footnotes), unrendered_(unrendered) {}

  void write(std::string& o, std::string_view text, int depth = 0) {
    std::size_t at = 0;
    while (true) {
      const std::size_t mark = text.find('\0', at);
      const std::size_t close = mark == std::string_view::npos ? mark : text.find('\0', mark + 1);
      if (close == std::string_view::npos) {
        o.append(text.substr(at));
        return;
      }
      o.append(text.substr(at, mark - at));
      std::size_t n = 0;
      for (std::size_t i = mark + 1; i < close; ++i) n = n * 10 + static_cast<std::size_t>(text[i] - '0');
      if (n < footnotes_.labels.size()) reference(o, footnotes_.labels[n], depth);
      at = close + 1;
    }
  }

 private:
  void reference(std::string& o, const std::string& label, int depth) {
    const auto found = footnotes_.bodies.find(label);
    if (found == footnotes_.bodies.end()) {
      push_escaped(o, "[^" + label + "]");
      return;
    }
    // A footnote referenced again keeps its number in a state of the label's own: a later
    // reference reads the number the state last took, which is this body's first reference,
    // whichever card else uses the label.
    const std::string state = "state(" + str_lit("tsm-footnote:" + label) + ")";
    if (written_.contains(label)) {
      o += "#super[#context numbering(\"1\", " + state + ".get())];";
      return;
    }
    if (depth >= kFootnoteDepth) {
      push_escaped(o, "[^" + label + "]");
      return;
    }
    written_.insert(label);
    const Footnotes::Body& body = found->second;
    unrendered_.insert(unrendered_.end(), body.unrendered.begin(), body.unrendered.end());
    const auto count = footnotes_.references.find(label);
    if (count != footnotes_.references.end() && count->second > 1)
      o += "#context " + state + ".update(counter(footnote).get().first() + 1)";
    o += "#footnote[";
    write(o, body.text, depth + 1);
    o += "];";
  }

  const Footnotes& footnotes_;
  std::vector<std::string>& unrendered_;
  std::set<std::string> written_;
};

// The footnote definitions and references of a text, with where they stand.
class FootnoteSpots : public md::Visitor {
 public:
  struct Spot {
    std::string label;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Spot> definitions;
  std::vector<Spot> references;

  void on(const Event& e) override {
    if (e.kind == Kind::footnote_definition && e.phase == Phase::start) {
      definitions.push_back({std::string(e.text), e.begin, e.end});
    } else if (e.kind == Kind::footnote_reference) {
      references.push_back({std::string(e.text), e.begin, e.end});
    }
  }
};

FootnoteSpots spots_of(std::string_view text) {
  FootnoteSpots spots;
  md::Document(text, true).walk(spots);
  std::stable_sort(spots.definitions.begin(), spots.definitions.end(),
                   [](const FootnoteSpots::Spot& a, const FootnoteSpots::Spot& b) { return a.begin < b.begin; });
  return spots;
}

// Step 1: the body's own footnote definitions replaced by the shared ones it uses, put in front.
std::string with_shared_footnotes(std::string_view body, const LoweringLedger& ledger) {
  if (ledger.shared_footnotes.empty() || body.find("[^") == std::string_view::npos) return std::string(body);
  const FootnoteSpots own = spots_of(body);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const FootnoteSpots::Spot& d : own.definitions) {
    std::size_t start = d.begin;
    const std::size_t line = body.rfind('\n', start == 0 ? 0 : start - 1);
    const std::size_t line_start = (line == std::string_view::npos || start == 0) ? 0 : line + 1;
    if (body.substr(line_start, start - line_start).find_first_not_of(" \t") == std::string_view::npos) start = line_start;
    if (!spans.empty() && start < spans.back().second) start = spans.back().second;
    const std::size_t end = utf8::trim_end(body.substr(0, std::min(d.end, body.size()))).size();
    if (start < end) spans.emplace_back(start, end);
  }
  std::string stripped(body);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) stripped.erase(span->first, span->second - span->first);
  std::vector<std::pair<std::string, std::string>> own_texts;
  for (const FootnoteSpots::Spot& d : own.definitions) {
    std::string text(body.substr(d.begin, std::min(d.end, body.size()) - d.begin));
    if (!text.ends_with('\n')) text += '\n';
    own_texts.emplace_back(d.label, std::move(text));
  }
  if (stripped.find("[^") == std::string::npos) return stripped;

  const auto& shared = ledger.shared_footnotes;
  std::string catalogue;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t i = 0; i < shared.size(); ++i) {
    if (i > 0) catalogue += '\n';
    ranges.emplace_back(catalogue.size(), catalogue.size() + shared[i].second.size());
    catalogue += shared[i].second;
  }
  const std::size_t body_at = catalogue.size() + 2;
  auto first_shared = [&](std::string_view label) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < shared.size(); ++i) {
      if (same_label(shared[i].first, label)) return i;
    }
    return std::nullopt;
  };
  std::vector<std::string> wanted;
  for (const FootnoteSpots::Spot& r : spots_of(catalogue + "\n\n" + stripped).references) {
    if (r.begin < body_at) continue;
    if (auto i = first_shared(r.label)) {
      const std::string& label = shared[*i].first;
      if (std::find(wanted.begin(), wanted.end(), label) == wanted.end()) wanted.push_back(label);
    }
  }
  std::vector<std::vector<std::string>> nested(shared.size());
  for (const FootnoteSpots::Spot& r : spots_of(catalogue + "\n\n").references) {
    for (std::size_t i = 0; i < shared.size(); ++i) {
      if (r.begin >= ranges[i].first && r.begin < ranges[i].second) {
        nested[i].push_back(r.label);
        break;
      }
    }
  }
  std::deque<std::string> queue(wanted.begin(), wanted.end());
  std::vector<std::string> handled;
  std::vector<std::size_t> selected;
  while (!queue.empty()) {
    const std::string label = std::move(queue.front());
    queue.pop_front();
    if (std::any_of(handled.begin(), handled.end(), [&](const std::string& h) { return same_label(h, label); })) continue;
    handled.push_back(label);
    std::vector<std::size_t> chosen;
    for (const auto& [own_label, own_text] : own_texts) {
      if (!same_label(own_label, label)) continue;
      for (std::size_t i = 0; i < shared.size(); ++i) {
        if (std::find(chosen.begin(), chosen.end(), i) == chosen.end() && same_label(shared[i].first, own_label) &&
            shared[i].second == own_text) {
          chosen.push_back(i);
          break;
        }
      }
    }
    if (chosen.empty()) {
      if (auto i = first_shared(label)) chosen.push_back(*i);
    }
    for (std::size_t i : chosen) {
      if (std::find(selected.begin(), selected.end(), i) != selected.end()) continue;
      selected.push_back(i);
      queue.insert(queue.end(), nested[i].begin(), nested[i].end());
    }
  }
  if (selected.empty()) return stripped;
  std::string effective;
  for (std::size_t k = 0; k < selected.size(); ++k) {
    if (k > 0) effective += '\n';
    effective += shared[selected[k]].second;
  }
  return effective + "\n\n" + stripped;
}

// Headings outside footnote definitions with their text, and the fragments of in-document links.
class HeadingsAndLinks : public md::Visitor {
 public:
  std::vector<std::string> headings;
  std::set<std::string> linked;

  void on(const Event& e) override {
    if (e.kind == Kind::footnote_definition) {
      definitions_ += e.phase == Phase::start ? 1 : -1;
    } else if (e.kind == Kind::heading && definitions_ == 0) {
      in_heading_ = e.phase == Phase::start;
      if (in_heading_) headings.emplace_back();
    } else if (in_heading_ && (e.kind == Kind::text || e.kind == Kind::code)) {
      headings.back() += e.text;
    } else if (e.kind == Kind::link && e.phase == Phase::start && e.text.starts_with("#")) {
      linked.insert(anchor_name(e.text));
    }
  }

 private:
  int definitions_ = 0;
  bool in_heading_ = false;
};

}  // namespace

std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '#': case '$': case '*': case '<': case '>': case '@': case '[': case '\\': case ']': case '_':
      case '`': case '~':
        out.push_back('\\');
        break;
      default: break;
    }
    out.push_back(c);
  }
  return out;
}

std::string str_lit(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

void push_text(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char prev = out.empty() ? '\n' : out.back();
    // An escape already written by `esc` stands with its character.
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(c);
      out.push_back(text[++i]);
      continue;
    }
    const bool marker = (c == '-' || c == '=' || c == '+' || c == '/') && starts_markup_line(out, out.size());
    const bool shorthand = (c == '/' && prev == '/') || (c == '-' && prev == '-') || (c == '?' && prev == '-') ||
                           (c == '.' && prev == '.');
    bool numbered = false;
    if (c == '.') {
      // Digits and a full stop at a line start make a numbered item.
      std::size_t digits = out.size();
      while (digits > 0 && out[digits - 1] >= '0' && out[digits - 1] <= '9') --digits;
      numbered = digits < out.size() && starts_markup_line(out, digits);
    }
    if (c >= '0' && c <= '9' && prev == '-' && !escaped_at(out, out.size() - 1)) {
      out.insert(out.end() - 1, '\\');  // "-" before a digit would be a minus sign
    }
    if (marker || shorthand || numbered) out.push_back('\\');
    out.push_back(c);
  }
}

namespace {

// The characters `esc` escapes, and those `push_text` looks at; every other byte goes as it is.
struct ByteClasses {
  bool escaped[256] = {};
  bool looked_at[256] = {};
  constexpr ByteClasses() {
    for (unsigned char c : std::string_view("#$*<>@[\\]_`~")) escaped[c] = looked_at[c] = true;
    for (unsigned char c : std::string_view("-=+/.?")) looked_at[c] = true;
  }
};
constexpr ByteClasses kBytes;

}  // namespace

void push_escaped(std::string& out, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A run of bytes nothing is done to; a digit right after "-" is not one of them.
    std::size_t end = at;
    const bool digit_after_dash = !out.empty() && out.back() == '-' && text[at] >= '0' && text[at] <= '9';
    if (!digit_after_dash) {
      while (end < text.size() && !kBytes.looked_at[static_cast<unsigned char>(text[end])]) ++end;
    }
    if (end > at) {
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    const char c = text[at++];
    if (kBytes.escaped[static_cast<unsigned char>(c)]) {
      out.push_back('\\');
      out.push_back(c);
      continue;
    }
    push_text(out, std::string_view(&c, 1));
  }
}

bool looks_like_math(std::string_view tex, std::string_view typst) {
  for (std::size_t i = tex.find('#'); i != std::string_view::npos; i = tex.find('#', i + 1)) {
    if (!escaped_at(tex, i)) return false;
  }
  const std::string_view lead = utf8::trim_start(typst);
  if (!lead.empty() && (lead.front() == '^' || lead.front() == '_')) return false;
  const std::string valid = utf8::lossy(typst);
  bool in_string = false;
  std::size_t run = 0;
  bool run_has_cjk = false;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t at = pos;
    const char32_t c = utf8::next(valid, pos);
    if (in_string) {
      if (c == U'"' && !escaped_at(valid, at)) in_string = false;
      continue;
    }
    if (c == U'"') {
      in_string = true;
      run = 0;
      run_has_cjk = false;
      continue;
    }
    if (is_ascii_alnum(c) || is_cjk(c)) {
      ++run;
      run_has_cjk = run_has_cjk || is_cjk(c);
      if (run >= 2 && run_has_cjk) return false;
    } else {
      run = 0;
      run_has_cjk = false;
    }
  }
  return true;
}

std::string truncate_for_placeholder(std::string_view text, std::size_t n) {
  if (utf8::count_chars(text) <= n) return std::string(text);
  return std::string(utf8::take_chars(text, n)) + "…";
}

bool same_label(std::string_view a, std::string_view b) { return utf8::case_fold(a) == utf8::case_fold(b); }

std::string link_opening(std::string_view destination, const AnchorCursor& anchors) {
  if (utf8::trim(destination).empty()) return "#text[";
  if (destination.starts_with("#")) {
    if (auto name = anchors.find(destination)) return "#link(label(" + str_lit(*name) + "))[";
    return "#text[";
  }
  return "#link(" + str_lit(link_target(destination, std::nullopt)) + ")[";
}

std::string lower_body_into(std::string_view text, LoweringLedger& ledger) {
  // A line past the bound of a card's line is kept as plain text: parsing and typesetting it as
  // Markdown costs minutes and gigabytes, and callers that export tell the author of it first.
  if (!tessomar_common::card_text::lines_fit(text)) {
    std::string out;
    push_escaped(out, md::is_readable(text) ? std::string(text) : md::readable(text));
    return out;
  }
  // What is not UTF-8, and NUL, becomes U+FFFD as the parser reads it, so that Typst reads the
  // result whatever the body held and the parser's source ranges are offsets into this text.
  const std::string valid = md::is_readable(text) ? std::string() : md::readable(text);
  const std::string_view body = valid.empty() ? text : std::string_view(valid);
  const std::string effective = with_shared_footnotes(body, ledger);
  // One parse and one walk; the footnotes' bodies go in where their marks stand once all are known.
  const md::Document document(effective);
  Footnotes footnotes;
  Walk walk(ledger, footnotes);
  document.walk(walk);
  const std::string marked = walk.main().take();
  std::vector<std::string> unrendered = walk.main().take_unrendered();
  std::string written;
  written.reserve(marked.size() + marked.size() / 8);
  FootnoteWriter(footnotes, unrendered).write(written, marked);
  ledger.unrendered_formulas.insert(ledger.unrendered_formulas.end(), unrendered.begin(), unrendered.end());
  std::string out = tidied(written);
  // All of the above is whole UTF-8; this holds whatever a later change cuts.
  if (!utf8::is_valid(out)) out = utf8::lossy(out);
  return out;
}

AnchorCursor linked_heading_anchors(std::string_view body, std::string_view prefix) {
  HeadingsAndLinks found;
  const std::string valid = md::readable(body);
  md::Document(valid).walk(found);
  AnchorCursor cursor;
  std::unordered_map<std::string, std::size_t> seen;
  for (const std::string& heading : found.headings) {
    std::string slug = normalize_anchor(heading);
    if (const std::size_t n = seen[slug]++; n > 0) {
      slug += '-';
      slug += std::to_string(n);
    }
    const std::size_t position = cursor.heading_anchors.size();
    if (found.linked.contains(slug)) {
      cursor.anchor_index.emplace(slug, position);
      cursor.heading_anchors.emplace_back(std::string(prefix) + slug);
    } else {
      cursor.heading_anchors.emplace_back(std::nullopt);
    }
  }
  return cursor;
}

}  // namespace exporter
