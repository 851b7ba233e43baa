// The cmark-gfm adapter and the math extension.

#include "export/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <mutex>
#include <set>
#include <vector>

#include "common/utf8.h"

namespace exporter::markdown {

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The node types the extensions register, learnt once from a small document, and the math
// extension. A formula is an inline code node tagged as math: table cells take only the inline
// kinds the table extension knows, and a node of a kind of our own would be refused there (and
// lost with its formula).
struct Types {
  cmark_syntax_extension* math = nullptr;
  std::uint16_t table = 0;
  std::uint16_t table_row = 0;
  std::uint16_t table_cell = 0;
  std::uint16_t strikethrough = 0;
};

// The user data of a code node that holds a formula.
constexpr char kInlineMath = 'i';
constexpr char kDisplayMath = 'd';

const Types& types();

// Where the closing dollar sign of a formula opened at `from` stands, or -1. A backslash takes the
// character after it along, so "\$" never closes.
int find_closer(const unsigned char* s, int len, int from, bool display) {
  for (int i = from; i < len; ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] != '$') continue;
    if (display) {
      if (i + 1 < len && s[i + 1] == '$') return i;
      continue;
    }
    // An inline formula ends at a "$" after something other than white space and before no digit,
    // so that prices ("$5 and $6") stay text; it never runs over a display formula's "$$".
    if (i + 1 < len && s[i + 1] == '$') return -1;
    if (!is_space(s[i - 1]) && !(i + 1 < len && s[i + 1] >= '0' && s[i + 1] <= '9')) return i;
  }
  return -1;
}

cmark_node* match_math(cmark_syntax_extension*, cmark_parser*, cmark_node*, unsigned char character,
                       cmark_inline_parser* inline_parser) {
  if (character != '$') return nullptr;
  const cmark_chunk* chunk = cmark_inline_parser_get_chunk(inline_parser);
  const unsigned char* s = chunk->data;
  const int len = chunk->len;
  const int at = cmark_inline_parser_get_offset(inline_parser);
  if (at > 0 && s[at - 1] == '$') return nullptr;  // the second sign of a "$$" that opened nothing
  const bool display = at + 1 < len && s[at + 1] == '$';
  const int content = at + (display ? 2 : 1);
  if (content >= len) return nullptr;
  if (!display && (is_space(s[content]) || s[content] == '$')) return nullptr;
  const int close = find_closer(s, len, display ? content : content + 1, display);
  if (close < 0 || close == content) return nullptr;
  cmark_node* node = cmark_node_new_with_mem(CMARK_NODE_CODE, cmark_get_default_mem_allocator());
  const std::string formula(reinterpret_cast<const char*>(s + content), static_cast<std::size_t>(close - content));
  cmark_node_set_literal(node, formula.c_str());
  cmark_node_set_user_data(node, const_cast<char*>(display ? &kDisplayMath : &kInlineMath));
  cmark_inline_parser_set_offset(inline_parser, close + (display ? 2 : 1));
  return node;
}

Types learn_types() {
  cmark_gfm_core_extensions_ensure_registered();
  Types t;
  t.math = cmark_syntax_extension_new("tessomar_math");
  cmark_syntax_extension_set_match_inline_func(t.math, match_math);
  cmark_llist* special = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr, reinterpret_cast<void*>('$'));
  cmark_syntax_extension_set_special_inline_chars(t.math, special);
  static constexpr std::string_view kSample = "|a|\n|-|\n|b|\n\n~~c~~\n";
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "strikethrough"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, kSample.data(), kSample.size());
  cmark_node* doc = cmark_parser_finish(parser);
  cmark_iter* it = cmark_iter_new(doc);
  while (cmark_iter_next(it) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    const std::string_view name = cmark_node_get_type_string(n);
    if (name == "table") t.table = n->type;
    if (name == "table_row" || name == "table_header") t.table_row = n->type;
    if (name == "table_cell") t.table_cell = n->type;
    if (name == "strikethrough") t.strikethrough = n->type;
  }
  cmark_iter_free(it);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return t;
}

const Types& types() {
  static const Types t = learn_types();
  return t;
}

std::string_view view(const cmark_chunk& chunk) {
  return {reinterpret_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.len)};
}

bool label_char(char c) { return c != ']' && c != '[' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0'; }

// Every distinct label written as "[^label]" anywhere in the text.
std::vector<std::string_view> bracketed_labels(std::string_view text) {
  std::set<std::string_view> seen;
  std::vector<std::string_view> labels;
  for (std::size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && label_char(text[end])) ++end;
    if (end == at + 2 || end >= text.size() || text[end] != ']') continue;
    const std::string_view label = text.substr(at + 2, end - at - 2);
    if (seen.insert(label).second) labels.push_back(label);
  }
  return labels;
}

// Whether the byte at `at` follows an odd run of backslashes.
bool escaped(std::string_view text, std::size_t at) {
  std::size_t run = 0;
  while (run < at && text[at - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

}  // namespace

struct Document::Tree {
  // The text read, and its readable copy when the text given was not readable.
  std::string_view source;
  std::string readable_copy;
  // What was parsed: the source, and after it, for every footnote, a reference and an empty
  // definition for every bracketed label, so that the parser keeps every definition and every
  // reference; nothing past the source is ever handed out.
  std::string_view parsed;
  std::string with_footnotes;
  std::vector<std::size_t> line_starts;
  cmark_node* root = nullptr;

  ~Tree() {
    if (root) cmark_node_free(root);
  }

  void parse(std::string_view text) {
    if (root) cmark_node_free(root);
    cmark_syntax_extension* math = types().math;  // registers the core extensions too
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_SOURCEPOS);
    for (const char* name : {"table", "strikethrough", "tasklist"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_attach_syntax_extension(parser, math);
    cmark_parser_feed(parser, text.data(), text.size());
    root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    // Where lines start is needed only for footnotes' labels and ranges.
    line_starts.assign(1, 0);
    if (text.find("[^") == std::string_view::npos) return;
    const bool returns = text.find('\r') != std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!returns) {
        i = text.find('\n', i);
        if (i == std::string_view::npos) break;
        line_starts.push_back(i + 1);
      } else if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        line_starts.push_back(i + 1);
      }
    }
  }

  // The byte offset of a 1-based line and column; column 0 is the start of the line.
  std::size_t offset(int line, int column) const {
    if (line < 1) return 0;
    const std::size_t l = std::min<std::size_t>(static_cast<std::size_t>(line - 1), line_starts.size() - 1);
    const std::size_t at = line_starts[l] + static_cast<std::size_t>(std::max(column - 1, 0));
    return std::min(at, parsed.size());
  }

  std::string_view line_text(int line) const {
    if (line < 1 || static_cast<std::size_t>(line) > line_starts.size()) return {};
    const std::size_t start = line_starts[line - 1];
    const std::size_t end = static_cast<std::size_t>(line) < line_starts.size() ? line_starts[line] : parsed.size();
    return parsed.substr(start, end - start);
  }

  bool beyond_source(cmark_node* n) const { return offset(n->start_line, n->start_column) >= source.size(); }
};

bool is_readable(std::string_view text) {
  return text.find('\0') == std::string_view::npos && tessomar_common::utf8::is_valid(text);
}

std::string readable(std::string_view text) {
  std::string valid = tessomar_common::utf8::lossy(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    if (c == '\0') out += "\uFFFD";
    else out.push_back(c);
  }
  return out;
}

Document::Document(std::string_view given, bool every_footnote) : tree_(std::make_unique<Tree>()) {
  Tree& t = *tree_;
  if (!is_readable(given)) {
    t.readable_copy = readable(given);
    given = t.readable_copy;
  }
  const std::string_view source = given;
  t.source = source;
  t.parsed = source;
  if (every_footnote && source.find("[^") != std::string_view::npos) {
    const std::vector<std::string_view> labels = bracketed_labels(source);
    std::string references = "\n\n";
    std::string definitions = "\n\n";
    for (std::string_view label : labels) {
      references += "[^" + std::string(label) + "] ";
      definitions += "[^" + std::string(label) + "]:\n";
    }
    t.with_footnotes.reserve(source.size() + references.size() + definitions.size());
    t.with_footnotes.append(source);
    t.with_footnotes += references;
    t.with_footnotes += definitions;
    t.parsed = t.with_footnotes;
    t.parse(t.parsed);
    // A source that ends inside an open fence or HTML block swallows what was added, and is then
    // read as it stands.
    for (cmark_node* n = t.root->first_child; n; n = n->next) {
      if (n->type == CMARK_NODE_PARAGRAPH && t.offset(n->start_line, n->start_column) == source.size() + 2) return;
    }
    t.parsed = source;
    t.with_footnotes.clear();
  }
  t.parse(t.parsed);
}

Document::~Document() = default;

namespace {

class Walker {
 public:
  Walker(const Document::Tree& tree, Visitor& visitor) : tree_(tree), visitor_(visitor) {}

  void run() {
    const Types& ty = types();
    cmark_iter* it = cmark_iter_new(tree_.root);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
      cmark_node* n = cmark_iter_get_node(it);
      const bool enter = ev == CMARK_EVENT_ENTER;
      if (n->type == CMARK_NODE_DOCUMENT) continue;
      // Footnote references are leaves that the iterator also leaves.
      if (!enter && n->type == CMARK_NODE_FOOTNOTE_REFERENCE) continue;
      if (enter && n->parent == tree_.root && tree_.beyond_source(n)) {
        cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
        continue;
      }
      if (!enter && n->parent == tree_.root && tree_.beyond_source(n)) continue;
      const Event::Phase phase = enter ? Event::Phase::start : Event::Phase::end;
      Event e;
      e.phase = phase;
      switch (n->type) {
        case CMARK_NODE_PARAGRAPH:
          // Paragraphs of a tight list's items are not paragraphs of the text.
          if (n->parent && n->parent->type == CMARK_NODE_ITEM && n->parent->parent &&
              n->parent->parent->as.list.tight)
            continue;
          e.kind = Kind::paragraph;
          break;
        case CMARK_NODE_HEADING:
          e.kind = Kind::heading;
          e.level = n->as.heading.level;
          break;
        case CMARK_NODE_BLOCK_QUOTE: e.kind = Kind::block_quote; break;
        case CMARK_NODE_LIST:
          e.kind = Kind::list;
          e.flag = n->as.list.list_type == CMARK_ORDERED_LIST;
          break;
        case CMARK_NODE_ITEM:
          e.kind = Kind::item;
          visitor_.on(e);
          if (enter && std::string_view(cmark_node_get_type_string(n)) == "tasklist") {
            Event marker;
            marker.kind = Kind::task_marker;
            marker.flag = cmark_gfm_extensions_get_tasklist_item_checked(n);
            visitor_.on(marker);
          }
          continue;
        case CMARK_NODE_CODE_BLOCK:
          e.phase = Event::Phase::start;
          e.kind = Kind::code_block;
          e.text = view(n->as.code.info);
          e.flag = n->as.code.fenced != 0;
          visitor_.on(e);
          leaf(Kind::text, view(n->as.code.literal));
          e.phase = Event::Phase::end;
          break;
        case CMARK_NODE_HTML_BLOCK:
          e.phase = Event::Phase::start;
          e.kind = Kind::html_block;
          visitor_.on(e);
          leaf(Kind::html, view(n->as.literal));
          e.phase = Event::Phase::end;
          break;
        case CMARK_NODE_THEMATIC_BREAK: leaf(Kind::rule, {}); continue;
        case CMARK_NODE_TEXT: leaf(Kind::text, view(n->as.literal)); continue;
        case CMARK_NODE_CODE: {
          const void* tag = cmark_node_get_user_data(n);
          leaf(tag == &kDisplayMath ? Kind::display_math : tag == &kInlineMath ? Kind::inline_math : Kind::code,
               view(n->as.literal));
          continue;
        }
        case CMARK_NODE_HTML_INLINE: leaf(Kind::inline_html, view(n->as.literal)); continue;
        case CMARK_NODE_SOFTBREAK: leaf(Kind::soft_break, {}); continue;
        case CMARK_NODE_LINEBREAK: leaf(Kind::hard_break, {}); continue;
        case CMARK_NODE_EMPH: e.kind = Kind::emphasis; break;
        case CMARK_NODE_STRONG: e.kind = Kind::strong; break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
          e.kind = n->type == CMARK_NODE_LINK ? Kind::link : Kind::image;
          e.text = view(n->as.link.url);
          e.title = view(n->as.link.title);
          break;
        case CMARK_NODE_FOOTNOTE_REFERENCE: {
          Event r;
          r.kind = Kind::footnote_reference;
          const auto [label, at] = written_label(n);
          r.text = label;
          r.begin = at;
          r.end = at + label.size() + 3;
          visitor_.on(r);
          continue;
        }
        case CMARK_NODE_FOOTNOTE_DEFINITION:
          e.kind = Kind::footnote_definition;
          e.text = view(n->as.literal);
          definition_range(n, e);
          break;
        default:
          if (n->type == ty.strikethrough) {
            e.kind = Kind::strikethrough;
          } else if (n->type == ty.table) {
            e.kind = Kind::table;
            if (enter) alignments(n);
            e.alignments = alignments_;
          } else if (n->type == ty.table_row) {
            e.kind = cmark_gfm_extensions_get_table_row_is_header(n) ? Kind::table_head : Kind::table_row;
          } else if (n->type == ty.table_cell) {
            e.kind = Kind::table_cell;
          } else {
            continue;
          }
      }
      visitor_.on(e);
    }
    cmark_iter_free(it);
  }

 private:
  void leaf(Kind kind, std::string_view text) {
    Event e;
    e.kind = kind;
    e.text = text;
    visitor_.on(e);
  }

  void alignments(cmark_node* table) {
    alignments_.clear();
    const std::uint16_t columns = cmark_gfm_extensions_get_table_columns(table);
    const std::uint8_t* marks = cmark_gfm_extensions_get_table_alignments(table);
    for (std::uint16_t i = 0; i < columns; ++i) {
      const std::uint8_t m = marks ? marks[i] : 0;
      alignments_.push_back(m == 'l' ? Alignment::left : m == 'c' ? Alignment::center : m == 'r' ? Alignment::right
                                                                                         : Alignment::none);
    }
  }

  // The parser gives a definition's position from its content on; the definition starts at the
  // "[^label]:" before that on the same line.
  void definition_range(cmark_node* n, Event& e) const {
    const std::size_t content = tree_.offset(n->start_line, n->start_column);
    const std::size_t line_start = tree_.offset(n->start_line, 0);
    const std::string marker = "[^" + std::string(view(n->as.literal)) + "]:";
    const std::string_view head = tree_.parsed.substr(line_start, content - line_start);
    const std::size_t found = head.rfind(marker);
    e.begin = found == std::string_view::npos ? content : line_start + found;
    e.end = std::max(e.begin, std::min(tree_.offset(n->end_line, n->end_column) + (n->end_column > 0 ? 1 : 0),
                                       tree_.source.size()));
  }

  // The label as the reference itself writes it (the parser matches labels without regard to case
  // and keeps only the definition's), and where the reference starts. Found on the reference's
  // line: at the column the parser gives when that holds the reference (not so on every
  // continuation line), else the next unescaped "[^label]" of that line whose label matches the
  // definition's.
  std::pair<std::string_view, std::size_t> written_label(cmark_node* n) {
    const std::size_t line_start = tree_.offset(n->start_line, 0);
    const std::string_view line = tree_.line_text(n->start_line);
    const std::string_view definition = n->parent_footnote_def ? view(n->parent_footnote_def->as.literal) : "";
    const std::string folded = tessomar_common::utf8::case_fold(definition);
    auto label_at = [&](std::size_t at) -> std::string_view {
      if (at + 2 >= line.size() || line.compare(at, 2, "[^") != 0 || escaped(line, at)) return {};
      std::size_t end = at + 2;
      while (end < line.size() && label_char(line[end])) ++end;
      if (end >= line.size() || line[end] != ']' || end == at + 2) return {};
      const std::string_view label = line.substr(at + 2, end - at - 2);
      return tessomar_common::utf8::case_fold(label) == folded ? label : std::string_view();
    };
    std::size_t& cursor = line_cursor_[n->start_line];
    const std::size_t reported = static_cast<std::size_t>(std::max(n->start_column - 1, 0));
    if (const std::string_view label = label_at(reported); !label.empty()) {
      cursor = std::max(cursor, reported + 1);
      return {label, line_start + reported};
    }
    for (std::size_t at = line.find("[^", cursor); at != std::string_view::npos; at = line.find("[^", at + 1)) {
      if (const std::string_view label = label_at(at); !label.empty()) {
        cursor = at + 1;
        return {label, line_start + at};
      }
    }
    return {definition, tree_.offset(n->start_line, n->start_column)};
  }

  const Document::Tree& tree_;
  Visitor& visitor_;
  std::vector<Alignment> alignments_;
  std::map<int, std::size_t> line_cursor_;
};

}  // namespace

void Document::walk(Visitor& visitor) const { Walker(*tree_, visitor).run(); }

}  // namespace exporter::markdown
