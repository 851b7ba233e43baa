// The lowering benchmark's Markdown.

#include "bench/markdown_fixture.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <random>
#include <string_view>

#include "bench/support.h"

namespace tsm_bench {

namespace {

// Entries are picked by index from the seeded generator, so adding, removing or reordering one
// changes the fixture text that a given seed yields.
constexpr std::string_view kInline[] = {
    "x_{i}^{2}", "\\frac{a}{b}", "\\alpha + \\beta", "\\sqrt{n}", "e^{i\\pi} + 1 = 0", "\\sum_{k=1}^{n} k",
    "f(x) \\le g(x)", "\\mathbb{R}^n", "a \\cdot b", "1.5e3", "\\hat{\\theta}", "\\lim_{n \\to \\infty} a_n",
};
constexpr std::string_view kDisplay[] = {
    "\\int_0^1 f(x)\\,dx = \\frac{1}{2}",
    "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
    "\\sum_{i=1}^{n} \\alpha_i x^{i} \\geq 0",
    "\\begin{cases} x & x > 0 \\\\ -x & x \\le 0 \\end{cases}",
};

// One paragraph of Chinese prose with the inline pieces worked in.
std::string paragraph(std::mt19937& rng, MarkdownFixture& f, std::size_t& note) {
  // The prose must still hold at least 72 bytes after trimming, or the substr calls below throw.
  std::string p = prose(rng, 240 + rng() % 240);
  while (!p.empty() && p.back() == '\n') p.pop_back();
  // Each search resumes where the last removal happened, because removing two newlines can bring
  // another pair together: four in a row take two passes.
  for (std::size_t at = p.find("\n\n"); at != std::string::npos; at = p.find("\n\n", at)) p.replace(at, 2, "");
  // The cuts count bytes: 12, 60 and 72 are multiples of three, so they fall between characters as
  // long as the prose there consists of three-byte UTF-8 characters, as common Chinese ones are.
  std::string out = "**" + p.substr(0, 12) + "**" + p.substr(12, 60);
  out += " $" + std::string(kInline[rng() % std::size(kInline)]) + "$ ";
  ++f.formulas;
  out += p.substr(72);
  if (rng() % 2 == 0) out += "[^n" + std::to_string(++note) + "]";
  if (rng() % 4 == 0) out += " 见[说明](https://example.com/doc/" + std::to_string(rng() % 1000) + ")。";
  return out + "\n\n";
}

// Sections of the Chinese fixture appended to `f` until it holds at least `bytes` bytes more.
void chinese_sections(std::mt19937& rng, MarkdownFixture& f, std::size_t bytes, std::size_t& section, std::size_t& note) {
  // The target is relative to what the text already holds, which lets the mixed fixture call this
  // repeatedly. Sections are written whole, so the result usually overshoots.
  const std::size_t until = f.text.size() + bytes;
  while (f.text.size() < until) {
    f.text += "## 第" + std::to_string(++section) + "节\n\n";
    // `note` holds the last number used. If it is 4 and two of the three paragraphs take a
    // footnote, the closing loop defines 5 and 6; if none does, the loop does not run.
    const std::size_t first_note = note + 1;
    for (int i = 0; i < 3; ++i) f.text += paragraph(rng, f, note);
    // The extras follow the section number: tables every second, a display formula every third,
    // lists and code every fourth, so section 1 is prose alone and section 12 has them all.
    if (section % 2 == 0) {
      f.text += "| 名称 | 数量 | 说明 |\n|:--|--:|:-:|\n";
      for (int r = 0; r < 5; ++r) {
        // A newline inside a cell would end the table row. Nine bytes are three Chinese
        // characters.
        std::string cell = prose(rng, 24);
        while (!cell.empty() && (cell.back() == '\n')) cell.pop_back();
        f.text += "| " + cell.substr(0, 9) + " | " + std::to_string(rng() % 10000) + " | $x_" + std::to_string(r) + "$ |\n";
        ++f.formulas;
      }
      f.text += "\n";
      ++f.tables;
    }
    if (section % 3 == 0) {
      f.text += "$$\n" + std::string(kDisplay[rng() % std::size(kDisplay)]) + "\n$$\n\n";
      ++f.formulas;
    }
    if (section % 4 == 0) f.text += "- 第一点\n- 第二点\n  - 细节\n- [x] 已完成\n\n```python\nprint(\"hello\")\n```\n\n";
    for (std::size_t n = first_note; n <= note; ++n) {
      f.text += "[^n" + std::to_string(n) + "]: 注释" + std::to_string(n) + "，*补充*说明。\n\n";
      ++f.footnotes;
    }
  }
}

// Each word must start with a lower-case ASCII letter, since plain_prose capitalises by arithmetic
// on the first byte.
constexpr std::string_view kWords[] = {
    "the",   "of",    "and",    "a",      "to",     "in",      "is",      "you",    "that",   "it",
    "he",    "was",   "for",    "on",     "are",    "as",      "with",    "his",    "they",   "at",
    "river", "light", "window", "letter", "garden", "morning", "quietly", "across", "harbour", "winter",
    "wrote", "slowly", "never", "between", "remembered", "through", "evening", "paper", "voices", "stone",
};

// Plain prose without markup: English sentences and Chinese clauses, in paragraphs.
std::string plain_prose(std::mt19937& rng, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) {
    if (rng() % 2 == 0) {
      text += prose(rng, 200 + rng() % 300);
      continue;
    }
    // The bound is drawn again at every check, giving three to six sentences; drawing it once
    // would shift all later draws and change the text.
    for (int sentence = 0; sentence < 3 + static_cast<int>(rng() % 4); ++sentence) {
      const int words = 6 + static_cast<int>(rng() % 14);
      for (int w = 0; w < words; ++w) {
        std::string word(kWords[rng() % std::size(kWords)]);
        if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text += word;
        text += w + 1 == words ? (rng() % 5 == 0 ? "? " : ". ") : (rng() % 9 == 0 ? ", " : " ");
      }
      if (rng() % 4 == 0) text += "\n";
    }
    text += "\n\n";
  }
  return text;
}

// Whether a paragraph written after `markdown` lands inside one of its blocks (an open fence, an
// HTML block, a list item), as the parser reads it.
bool leaves_open(std::string_view markdown) {
  const std::string probe = std::string(markdown) + "\n\nprobe\n";
  // The lookups by name below find nothing until the extensions are registered; repeating the call
  // for every example does no harm.
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, probe.data(), probe.size());
  cmark_node* document = cmark_parser_finish(parser);
  cmark_node* last = cmark_node_last_child(document);
  while (last && cmark_node_get_type(last) == CMARK_NODE_FOOTNOTE_DEFINITION) last = cmark_node_previous(last);
  // After an unclosed fence the probe becomes part of the code block, so the last block is no
  // paragraph and the example counts as open.
  cmark_node* text = last && cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH ? cmark_node_first_child(last) : nullptr;
  // The node type is tested first because cmark returns a null literal for kinds that have none.
  // The literal belongs to the document, so the comparison must finish before the document is
  // freed.
  const bool closed = text && cmark_node_get_type(text) == CMARK_NODE_TEXT && std::string_view(cmark_node_get_literal(text)) == "probe" &&
                      !cmark_node_next(text);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return !closed;
}

}  // namespace

MarkdownFixture chinese_markdown(std::uint32_t seed, std::size_t bytes) {
  std::mt19937 rng(seed);
  MarkdownFixture f;
  std::size_t section = 0, note = 0;
  chinese_sections(rng, f, bytes, section, note);
  return f;
}

MarkdownFixture mixed_markdown(std::uint32_t seed, std::size_t bytes, const std::vector<std::string>& examples) {
  std::mt19937 rng(seed);
  MarkdownFixture f;
  std::size_t section = 0, note = 0, example = 0;
  // The size is checked only between rounds. With examples, each round adds at least 24,576 bytes,
  // so 5 MB takes at most 214 rounds.
  while (f.text.size() < bytes) {
    // About 8 KB of each kind in turn.
    for (std::size_t start = f.text.size(); !examples.empty() && f.text.size() < start + 8192; ++example) {
      // The index wraps round, so a large fixture repeats examples, and the count includes the
      // repeats.
      f.text += examples[example % examples.size()];
      f.text += "\n\n";
      ++f.examples;
    }
    f.text += plain_prose(rng, 8192);
    // The counters carry over between rounds, which keeps the generated footnote labels unique
    // across the text.
    chinese_sections(rng, f, 8192, section, note);
  }
  return f;
}

std::vector<std::string> commonmark_examples(std::string_view text) {
  static constexpr std::string_view kOpen = "```````````````````````````````` example";
  static constexpr std::string_view kClose = "````````````````````````````````";
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = text.find(kOpen, at)) != std::string_view::npos) {
    const std::size_t start = text.find('\n', at) + 1;
    // Searching from the newline before `start` also matches an example with empty Markdown, whose
    // separator comes directly after the opening line.
    const std::size_t dot = text.find("\n.\n", start - 1);
    const std::size_t close = text.find(kClose, start);
    // A separator beyond the closing fence belongs to a later example; extraction then stops and
    // keeps what it has.
    if (dot == std::string_view::npos || close == std::string_view::npos || dot > close) break;
    const std::string_view source = text.substr(start, dot + 1 - start);
    std::string markdown;
    for (std::size_t i = 0; i < source.size(); ++i) {
      // The arrow takes three bytes in UTF-8; two are skipped here and the third by the loop's own
      // increment.
      if (source.compare(i, 3, "\u2192") == 0) {
        markdown.push_back('\t');
        i += 2;
      } else {
        markdown.push_back(source[i]);
      }
    }
    at = close + kClose.size();
    // What stays open runs over every example after it.
    const bool open = leaves_open(markdown);
    if (!open) out.push_back(std::move(markdown));
  }
  return out;
}

}  // namespace tsm_bench
