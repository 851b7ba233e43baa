#include "desktop/editor/markdown_scopes.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

extern "C" {
const TSLanguage* tree_sitter_markdown(void);
const TSLanguage* tree_sitter_markdown_inline(void);
}

namespace tessomar_desktop::editor {

namespace {

// What a node of one grammar stands for: its own scope, if any, and whether its anonymous
// bracket children are link punctuation.
struct Role {
  std::optional<Scope> scope;
  bool link = false;
  bool inline_text = false;  // the block grammar's stretch of inline text
};

struct NamedRole {
  const char* name;
  Role role;
};

constexpr NamedRole kBlockRoles[] = {
    {"atx_heading", {Scope::title}},
    {"setext_heading", {Scope::title}},
    {"atx_h1_marker", {Scope::punctuation_special}},
    {"atx_h2_marker", {Scope::punctuation_special}},
    {"atx_h3_marker", {Scope::punctuation_special}},
    {"atx_h4_marker", {Scope::punctuation_special}},
    {"atx_h5_marker", {Scope::punctuation_special}},
    {"atx_h6_marker", {Scope::punctuation_special}},
    {"setext_h1_underline", {Scope::punctuation_special}},
    {"setext_h2_underline", {Scope::punctuation_special}},
    {"thematic_break", {Scope::punctuation_special}},
    {"block_quote_marker", {Scope::punctuation_special}},
    {"list_marker_plus", {Scope::list_marker}},
    {"list_marker_minus", {Scope::list_marker}},
    {"list_marker_star", {Scope::list_marker}},
    {"list_marker_dot", {Scope::list_marker}},
    {"list_marker_parenthesis", {Scope::list_marker}},
    {"task_list_marker_checked", {Scope::list_marker}},
    {"task_list_marker_unchecked", {Scope::list_marker}},
    {"fenced_code_block", {Scope::literal}},
    {"indented_code_block", {Scope::literal}},
    {"fenced_code_block_delimiter", {Scope::punctuation_delimiter}},
    {"minus_metadata", {Scope::literal}},
    {"plus_metadata", {Scope::literal}},
    {"link_destination", {Scope::link_uri}},
    {"link_label", {Scope::link_text}},
    {"link_title", {Scope::literal}},
    {"inline", {std::nullopt, false, true}},
};

constexpr NamedRole kInlineRoles[] = {
    {"code_span", {Scope::code_span}},
    {"code_span_delimiter", {Scope::punctuation_delimiter}},
    {"emphasis", {Scope::emphasis}},
    {"strong_emphasis", {Scope::strong}},
    {"emphasis_delimiter", {Scope::punctuation_delimiter}},
    {"link_text", {Scope::link_text}},
    {"image_description", {Scope::link_text}},
    {"link_label", {Scope::link_text}},
    {"link_destination", {Scope::link_uri}},
    {"uri_autolink", {Scope::link_uri}},
    {"email_autolink", {Scope::link_uri}},
    {"link_title", {Scope::literal}},
    {"inline_link", {std::nullopt, true}},
    {"full_reference_link", {std::nullopt, true}},
    {"collapsed_reference_link", {std::nullopt, true}},
    {"shortcut_link", {std::nullopt, true}},
    {"image", {std::nullopt, true}},
};

// The roles of every symbol of a grammar, looked up once.
struct Grammar {
  const TSLanguage* language = nullptr;
  std::vector<Role> roles;
  std::vector<bool> bracket;  // anonymous "[", "]", "(", ")", "!"

  template <std::size_t N>
  Grammar(const TSLanguage* lang, const NamedRole (&named)[N]) : language(lang) {
    const std::uint32_t count = ts_language_symbol_count(lang);
    roles.resize(count);
    bracket.resize(count);
    for (TSSymbol s = 0; s < count; ++s) {
      const char* name = ts_language_symbol_name(lang, s);
      const bool is_named = ts_language_symbol_type(lang, s) == TSSymbolTypeRegular;
      if (name == nullptr) continue;
      if (!is_named) {
        bracket[s] = std::strcmp(name, "[") == 0 || std::strcmp(name, "]") == 0 || std::strcmp(name, "(") == 0 ||
                     std::strcmp(name, ")") == 0 || std::strcmp(name, "!") == 0;
        continue;
      }
      for (const NamedRole& r : named) {
        if (std::strcmp(name, r.name) == 0) roles[s] = r.role;
      }
    }
  }
};

const Grammar& block_grammar() {
  static const Grammar g(tree_sitter_markdown(), kBlockRoles);
  return g;
}

const Grammar& inline_grammar() {
  static const Grammar g(tree_sitter_markdown_inline(), kInlineRoles);
  return g;
}

// What a parser reads: the units [base, end) of the text, its offsets counted from `base`.
struct Source {
  std::u16string_view text;
  std::uint32_t base = 0;
  std::uint32_t end = 0;
};

const char* read_text(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
  const auto* source = static_cast<const Source*>(payload);
  const std::size_t unit = source->base + byte_index / 2;
  if (unit >= source->end) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>((source->end - unit) * 2);
  return reinterpret_cast<const char*>(source->text.data() + unit);
}

TextPoint advance(TextPoint at, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\n') {
      ++at.row;
      at.column = 0;
    } else {
      ++at.column;
    }
  }
  return at;
}

TSPoint ts_point(TextPoint p) { return {p.row, p.column * 2}; }

std::uint32_t start_unit(TSNode n) { return ts_node_start_byte(n) / 2; }
std::uint32_t end_unit(TSNode n) { return ts_node_end_byte(n) / 2; }

struct TreeDeleter {
  void operator()(TSTree* t) const { ts_tree_delete(t); }
};
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

struct ParserDeleter {
  void operator()(TSParser* p) const { ts_parser_delete(p); }
};
using ParserPtr = std::unique_ptr<TSParser, ParserDeleter>;

ParserPtr make_parser(const TSLanguage* language) {
  ParserPtr parser(ts_parser_new());
  ts_parser_set_language(parser.get(), language);
  return parser;
}

// The stretches whose structure differs between a tree and the one parsed from it, in the text's
// offsets for trees whose offsets start at `base`.
std::vector<Span> changed_spans(TSTree* old, TSTree* now, std::uint32_t base) {
  std::vector<Span> out;
  std::uint32_t count = 0;
  TSRange* changed = ts_tree_get_changed_ranges(old, now, &count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back({base + changed[i].start_byte / 2, base + changed[i].end_byte / 2});
  std::free(changed);
  return out;
}

// This grammar's parse after an edit reuses little of the previous tree: it costs about half a
// fresh parse wherever the edit lies, nearly a second for a long card. A long text is therefore
// parsed in pieces cut at lines that open a heading at the top level: nothing before such a line
// bears on how the text from it on is parsed, so a piece parsed alone has the scopes a parse of
// the whole text gives it, and an edit parses its own piece again. Each piece's parse also reads
// the next piece's first line, which shows whether that line still opens a heading there.
// A long card's trees held a hundred bytes and more for every unit of its text; only the pieces
// near the view and the edits keep theirs. A piece that let go of its tree (none, and not
// waiting) is parsed alone again when its scopes are asked for, which gives the same tree.
struct Piece {
  std::uint32_t start = 0;
  std::uint32_t row = 0;  // the line `start` is on
  TreePtr tree;           // offsets counted from `start`; none until parsed, after an edit it cannot follow, or let go
  bool waiting = true;    // for a parse
};

TSSymbol heading_symbol() {
  static const TSSymbol symbol = ts_language_symbol_for_name(tree_sitter_markdown(), "atx_heading", 11, true);
  return symbol;
}

std::uint32_t line_feeds(std::u16string_view text) {
  return static_cast<std::uint32_t>(std::count(text.begin(), text.end(), u'\n'));
}

}  // namespace

struct BackgroundParse {
  std::u16string text;
  std::vector<Piece> pieces;
  std::uint32_t piece_units = 0;
  // False when the tree is parsed already and only looks are asked for.
  bool parse = true;
  // Whether the text was parsed before: a first parse changes it everywhere.
  bool parsed = false;
  std::uint64_t generation = 0;
  // Set once the text changed after the job was made: its work is for nothing, and ends early.
  std::shared_ptr<std::atomic<bool>> overtaken;
  // The edits the parse settles, whose paragraphs it colours again.
  std::vector<Span> edited;
  std::optional<LooksWanted> wanted;
  // The pieces meeting this stretch (or an edit the parse settles) keep their trees; the others
  // let go of theirs on the worker. None: every piece keeps its tree.
  std::optional<Span> keep;
  // Found on the worker too: comparing the trees of a long card and finding the paragraphs they
  // changed takes milliseconds, the looks of all its lines seconds.
  std::vector<Span> changed;
  std::optional<LookedLines> looks;
};

std::string_view scope_name(Scope scope) {
  switch (scope) {
    case Scope::title: return "title";
    case Scope::punctuation_special: return "punctuation.special";
    case Scope::punctuation_delimiter: return "punctuation.delimiter";
    case Scope::list_marker: return "punctuation.list_marker";
    case Scope::code_span: return "text.code.span";
    case Scope::literal: return "text.literal";
    case Scope::link_text: return "link_text";
    case Scope::link_uri: return "link_uri";
    case Scope::emphasis:
    case Scope::strong: return {};
  }
  return {};
}

std::vector<Span> merge_spans(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> merged;
  for (const Span& span : spans) {
    if (!merged.empty() && span.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

void looks_of(const std::vector<ScopeRange>& scopes, std::uint32_t from, std::uint32_t to, ColouredScopes coloured,
              std::vector<Look>& out) {
  out.assign(to - from, 0);
  for (const ScopeRange& r : scopes) {
    const auto index = static_cast<unsigned>(r.scope);
    const bool colour = (coloured >> index & 1U) != 0;
    const Look flags = r.scope == Scope::emphasis                          ? kLookItalic
                       : r.scope == Scope::strong || r.scope == Scope::title ? kLookBold
                                                                             : Look{0};
    if (!colour && flags == 0) continue;
    const std::uint32_t end = std::min(r.end, to);
    for (std::uint32_t at = std::max(r.start, from); at < end; ++at) {
      Look& look = out[at - from];
      if (colour) look = static_cast<Look>((look & ~kLookColour) | (index + 1));
      look = static_cast<Look>(look | flags);
    }
  }
}

void add_look_runs(const std::vector<Look>& looks, std::uint32_t from, std::uint32_t line_start, std::uint32_t line_end,
                   std::vector<LookRun>& out) {
  std::uint32_t run = line_start;
  for (std::uint32_t at = line_start + 1; at <= line_end; ++at) {
    if (at < line_end && looks[at - from] == looks[run - from]) continue;
    if (looks[run - from] != 0) out.push_back({run, at - run, looks[run - from]});
    run = at;
  }
}

TextPoint point_at(std::u16string_view text, std::uint32_t offset) {
  return advance({}, text.substr(0, std::min<std::size_t>(offset, text.size())));
}

struct MarkdownScopes::Impl {
  explicit Impl(std::uint32_t units) : piece_units(units) {}
  std::u16string_view text;
  std::uint32_t piece_units;
  ParserPtr block_parser = make_parser(block_grammar().language);
  ParserPtr inline_parser = make_parser(inline_grammar().language);
  // In the text's order; never empty once a text is taken.
  std::vector<Piece> pieces;
  bool parsed = false;
  Source source;
  // The inline tree of the paragraph asked for last: consecutive lines of one paragraph share it.
  std::uint32_t cached_base = 0;
  std::uint32_t cached_start = 0;
  std::uint32_t cached_end = 0;
  TreePtr cached_inline;
  // Edits moved into the tree's positions and not parsed yet.
  bool unsettled = false;
  std::vector<Span> edited;
  // Counts the changes of the tree's text, so a parse made elsewhere knows whether it still fits,
  // and tells the jobs made since the last change that they are overtaken.
  std::uint64_t generation = 0;
  mutable std::shared_ptr<std::atomic<bool>> overtaken;
  void next_generation() {
    ++generation;
    if (overtaken) overtaken->store(true, std::memory_order_relaxed);
    overtaken.reset();
  }

  TSInput input() { return {&source, read_text, TSInputEncodingUTF16}; }

  std::uint32_t size() const { return static_cast<std::uint32_t>(text.size()); }
  std::uint32_t piece_end(std::size_t i) const { return i + 1 < pieces.size() ? pieces[i + 1].start : size(); }
  // The piece holding unit `at`; the last one for the text's end.
  std::size_t piece_at(std::uint32_t at) const {
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), at,
                                        [](std::uint32_t a, const Piece& p) { return a < p.start; });
    return after == pieces.begin() ? 0 : static_cast<std::size_t>(after - pieces.begin() - 1);
  }

  // The parsers read piece i: its own stretch and the line that opens the next one.
  void read_piece(std::size_t i) {
    const std::uint32_t end = i + 1 < pieces.size() ? std::min(size(), line_end(pieces[i + 1].start) + 1) : size();
    source = {text, pieces[i].start, end};
  }

  void parse_piece(std::size_t i, TSTree* old) {
    read_piece(i);
    TSInput in = input();
    pieces[i].tree.reset(ts_parser_parse(block_parser.get(), old, in));
    pieces[i].waiting = false;
    cached_inline.reset();
  }

  // Piece i's tree, parsed again when the piece let go of it; none while the piece waits.
  TSTree* tree_of(std::size_t i) {
    if (!pieces[i].tree && !pieces[i].waiting) parse_piece(i, nullptr);
    return pieces[i].tree.get();
  }

  // The pieces that meet none of `kept` let go of their trees; only piece `only`, when given.
  void let_go_outside(const std::vector<Span>& kept, std::optional<std::size_t> only = std::nullopt) {
    bool let_go = false;
    for (std::size_t i = only.value_or(0); i < (only ? *only + 1 : pieces.size()); ++i) {
      if (!pieces[i].tree || pieces[i].waiting) continue;
      const std::uint32_t start = pieces[i].start;
      const std::uint32_t end = piece_end(i);
      const bool near = std::any_of(kept.begin(), kept.end(), [&](const Span& k) { return k.start <= end && k.end >= start; });
      if (near) continue;
      pieces[i].tree.reset();
      let_go = true;
    }
    if (let_go) cached_inline.reset();
  }

  // Whether the line at `at` has the marks of a heading: one to six '#' and a space, a tab or its end.
  bool heading_marks(std::uint32_t at) const {
    std::uint32_t end = at;
    while (end < size() && end - at < 7 && text[end] == u'#') ++end;
    return end > at && end - at <= 6 && (end == size() || text[end] == u' ' || text[end] == u'\t' || text[end] == u'\n');
  }

  // [from, to) cut at lines with heading marks at least `piece_units` apart; pieces to parse.
  std::vector<Piece> cut(std::uint32_t from, std::uint32_t to, std::uint32_t row) const {
    std::vector<Piece> out;
    out.push_back({from, row, nullptr, true});
    for (std::uint64_t at = std::uint64_t{from} + piece_units; at < to;) {
      const std::size_t feed = text.find(u"\n#", static_cast<std::size_t>(at) - 1);
      if (feed == std::u16string_view::npos || feed + 1 >= to) break;
      const auto line = static_cast<std::uint32_t>(feed + 1);
      if (!heading_marks(line)) {
        at = line + 1;
        continue;
      }
      row += line_feeds(text.substr(out.back().start, line - out.back().start));
      out.push_back({line, row, nullptr, true});
      at = std::uint64_t{line} + piece_units;
    }
    return out;
  }

  // Whether the line at `at` opens a heading at the top level of piece i's parse.
  bool opens_heading(std::size_t i, std::uint32_t at) const {
    const std::uint32_t byte = (at - pieces[i].start) * 2;
    TSNode node = ts_node_descendant_for_byte_range(ts_tree_root_node(pieces[i].tree.get()), byte, byte + 2);
    for (; !ts_node_is_null(node) && ts_node_start_byte(node) == byte; node = ts_node_parent(node)) {
      if (ts_node_symbol(node) == heading_symbol()) return true;
    }
    return false;
  }

  // Parses the pieces that wait, each from the tree it kept where it kept one; answers the
  // stretches whose structure changed.
  // `parsed_piece`, when given, is told of each piece once it is parsed for good (nothing later in
  // the loop changes it); its false ends the parse there.
  std::vector<Span> parse_waiting(const std::function<bool(std::size_t)>& parsed_piece = {}) {
    if (pieces.empty()) pieces.push_back({});
    std::vector<Span> changed;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].waiting) continue;
      if (!pieces[i].tree && std::uint64_t{piece_end(i)} - pieces[i].start > 2 * std::uint64_t{piece_units}) {
        // A long stretch without a tree (a text taken whole, a paste, pieces joined) is cut.
        std::vector<Piece> parts = cut(pieces[i].start, piece_end(i), pieces[i].row);
        if (parts.size() > 1) {
          pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
          pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(parts.begin()),
                        std::make_move_iterator(parts.end()));
        }
      }
      const TreePtr old = std::move(pieces[i].tree);
      parse_piece(i, old.get());
      if (old) {
        std::vector<Span> spans = changed_spans(old.get(), pieces[i].tree.get(), pieces[i].start);
        changed.insert(changed.end(), spans.begin(), spans.end());
      } else {
        changed.push_back({pieces[i].start, piece_end(i)});
      }
      // The next piece's first line no longer opens a heading here (a fence or an HTML block was
      // opened above it, its marks were taken off): what follows is parsed with this piece. The
      // pieces joined double each time, so that a fence left open parses the rest of a long text
      // about twice, not once per piece.
      for (std::size_t join = 1; i + 1 < pieces.size() && !opens_heading(i, pieces[i + 1].start); join *= 2) {
        const std::size_t last = std::min(pieces.size(), i + 1 + join);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i + 1), pieces.begin() + static_cast<std::ptrdiff_t>(last));
        parse_piece(i, nullptr);
        changed.push_back({pieces[i].start, piece_end(i)});
      }
      if (parsed_piece && !parsed_piece(i)) break;
    }
    return changed;
  }

  // Takes `now` as the whole text to parse, in pieces that all wait.
  void take_whole(std::u16string_view now) {
    text = now;
    pieces.clear();
    pieces.push_back({});
    cached_inline.reset();
  }

  // After the tree was parsed anew, given the stretches whose structure changed: those, and the
  // paragraphs those and the edits touched, recoloured whole since emphasis on one line can open
  // or close on another.
  std::vector<Span> settled_from(std::vector<Span> out) {
    unsettled = false;
    next_generation();
    out.insert(out.end(), edited.begin(), edited.end());
    edited.clear();
    // Steady typing in one paragraph leaves one edit per key there: its paragraph is found once.
    out = merge_spans(std::move(out));
    // The whole text holds every paragraph already; walking a long card's tree for them would
    // hold the editor for a tenth of a second.
    if (out.size() == 1 && out[0].start == 0 && out[0].end >= text.size()) return out;
    const std::size_t touched = out.size();
    for (std::size_t i = 0; i < touched; ++i) {
      const Span around = out[i];
      for (std::size_t p = piece_at(around.start); p < pieces.size() && pieces[p].start <= around.end; ++p) {
        TSTree* tree = tree_of(p);
        if (tree == nullptr) continue;
        const std::uint32_t base = pieces[p].start;
        const std::uint32_t end = piece_end(p);
        std::vector<Span> found;
        TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
        inline_spans(cursor, std::max(around.start, base) - base, std::min(around.end, end) - base, found);
        ts_tree_cursor_delete(&cursor);
        for (const Span& f : found) {
          if (base + f.start < end) out.push_back({base + f.start, std::min(base + f.end, end)});
        }
      }
    }
    return out;
  }

  // The inline tree of one block-grammar stretch of inline text: the stretch without the block
  // markers (quote marks, list indentation) that interrupt it on its later lines.
  TSTree* inline_tree(TSNode node) {
    const std::uint32_t s = ts_node_start_byte(node);
    const std::uint32_t e = ts_node_end_byte(node);
    if (cached_inline && cached_base == source.base && cached_start == s && cached_end == e) return cached_inline.get();
    std::vector<TSRange> ranges;
    TSPoint from_point = ts_node_start_point(node);
    std::uint32_t from = s;
    // The anonymous children are the block grammar's view of inline punctuation: only the named
    // ones (block continuations) interrupt the text.
    const std::uint32_t count = ts_node_named_child_count(node);
    for (std::uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_named_child(node, i);
      if (ts_node_start_byte(child) > from) {
        ranges.push_back({from_point, ts_node_start_point(child), from, ts_node_start_byte(child)});
      }
      from = ts_node_end_byte(child);
      from_point = ts_node_end_point(child);
    }
    if (e > from || ranges.empty()) ranges.push_back({from_point, ts_node_end_point(node), from, std::max(from, e)});
    ts_parser_set_included_ranges(inline_parser.get(), ranges.data(), static_cast<std::uint32_t>(ranges.size()));
    TSInput in = input();
    cached_inline.reset(ts_parser_parse(inline_parser.get(), nullptr, in));
    cached_base = source.base;
    cached_start = s;
    cached_end = e;
    return cached_inline.get();
  }

  void emit(std::vector<ScopeRange>& out, TSNode n, Scope scope, std::uint32_t from, std::uint32_t to) {
    const std::uint32_t s = std::max(start_unit(n), from);
    const std::uint32_t e = std::min(end_unit(n), to);
    if (s < e) out.push_back({source.base + s, source.base + e, scope});
  }

  // Visits the node at the cursor and its descendants that meet [from, to). The children are
  // stepped through one by one: the cursor's search by offset misses children of nested nodes in
  // this library version, and the node calls find a node's next sibling through its parents, from
  // the root down, which over a long card's thousands of sections took seconds.
  void walk(TSTreeCursor& cursor, const Grammar& grammar, bool link_parent, std::uint32_t from, std::uint32_t to,
            std::vector<ScopeRange>& out) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const TSSymbol symbol = ts_node_symbol(node);
    // An error node has a symbol outside the grammar's own.
    static const Role kNone;
    const bool known = symbol < grammar.roles.size();
    const Role& role = known ? grammar.roles[symbol] : kNone;
    if (role.scope) emit(out, node, *role.scope, from, to);
    if (!ts_node_is_named(node) && link_parent && known && grammar.bracket[symbol]) {
      emit(out, node, Scope::punctuation_delimiter, from, to);
    }
    if (role.inline_text) {
      if (TSTree* inner = inline_tree(node)) {
        TSTreeCursor in = ts_tree_cursor_new(ts_tree_root_node(inner));
        walk(in, inline_grammar(), false, from, to, out);
        ts_tree_cursor_delete(&in);
      }
    }
    if (!ts_tree_cursor_goto_first_child(&cursor)) return;
    do {
      const TSNode child = ts_tree_cursor_current_node(&cursor);
      if (start_unit(child) >= to) break;
      if (ts_node_end_byte(child) > from * 2) walk(cursor, grammar, role.link, from, to, out);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    ts_tree_cursor_goto_parent(&cursor);
  }

  // The scopes of [from, to) of the pieces' trees into `out`.
  void walk_tree(std::uint32_t from, std::uint32_t to, std::vector<ScopeRange>& out) {
    for (std::size_t i = piece_at(from); i < pieces.size() && pieces[i].start < to; ++i) {
      const std::uint32_t base = pieces[i].start;
      const std::uint32_t end = std::min(to, piece_end(i));
      if (std::max(from, base) >= end) continue;
      TSTree* tree = tree_of(i);
      if (tree == nullptr) continue;
      read_piece(i);
      TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
      walk(cursor, block_grammar(), false, std::max(from, base) - base, end - base, out);
      ts_tree_cursor_delete(&cursor);
    }
  }

  // The stretches of inline text under the node at the cursor that meet [from, to].
  void inline_spans(TSTreeCursor& cursor, std::uint32_t from, std::uint32_t to, std::vector<Span>& out) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol < block_grammar().roles.size() && block_grammar().roles[symbol].inline_text) {
      out.push_back({start_unit(node), end_unit(node)});
      return;
    }
    if (!ts_tree_cursor_goto_first_child(&cursor)) return;
    do {
      const TSNode child = ts_tree_cursor_current_node(&cursor);
      if (start_unit(child) > to) break;
      if (ts_node_end_byte(child) > (from > 0 ? (from - 1) * 2 : 0)) inline_spans(cursor, from, to, out);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    ts_tree_cursor_goto_parent(&cursor);
  }

  // The start of the line holding `at`, and the end of it (its line feed or the text's end).
  std::uint32_t line_start(std::uint32_t at) const {
    if (at == 0) return 0;
    const std::size_t feed = text.rfind(u'\n', std::min<std::size_t>(at, text.size()) - 1);
    return feed == std::u16string_view::npos ? 0 : static_cast<std::uint32_t>(feed + 1);
  }
  std::uint32_t line_end(std::uint32_t at) const {
    const std::size_t feed = text.find(u'\n', std::min<std::size_t>(at, text.size()));
    return static_cast<std::uint32_t>(feed == std::u16string_view::npos ? text.size() : feed);
  }

  // The looks of the whole lines that meet `spans`, taken a stretch of lines at a time: the
  // scopes of a whole long text at once would hold tens of megabytes.
  LookedLines looks_of_lines(std::vector<Span> spans, ColouredScopes coloured, const std::atomic<bool>& overtaken) {
    constexpr std::uint32_t kStretch = 64 * 1024;
    LookedLines out;
    out.coloured = coloured;
    for (Span& s : spans) {
      s.start = line_start(s.start);
      s.end = line_end(std::max(s.start, s.end));
    }
    out.lines = merge_spans(std::move(spans));
    std::vector<ScopeRange> scopes;
    std::vector<Look> looks;
    for (const Span& lines : out.lines) {
      for (std::uint32_t from = lines.start;;) {
        const std::uint32_t to = std::min(lines.end, line_end(std::min(lines.end, from + kStretch)));
        scopes.clear();
        if (parsed && from < to) walk_tree(from, to, scopes);
        looks_of(scopes, from, to, coloured, looks);
        std::uint32_t line = from;
        for (std::uint32_t at = from; at <= to; ++at) {
          if (at < to && text[at] != u'\n') continue;
          add_look_runs(looks, from, line, at, out.runs);
          line = at + 1;
        }
        if (to >= lines.end) break;
        if (overtaken.load(std::memory_order_relaxed)) return out;
        from = to + 1;
      }
    }
    cached_inline.reset();
    return out;
  }
};

void run_background_parse(BackgroundParse& job) {
  MarkdownScopes::Impl d(job.piece_units);
  d.text = job.text;
  d.pieces = std::move(job.pieces);
  d.parsed = job.parsed;
  std::vector<Span> kept;
  if (job.keep) {
    kept = job.edited;
    kept.push_back(*job.keep);
  }
  if (job.parse && !job.parsed && job.keep && job.wanted) {
    // A long text's first parse changes every line, so every line's looks are found; piece by
    // piece, each piece's looks taken as soon as it is parsed and its tree let go of then, so the
    // trees of the whole text are never held at once.
    d.edited = std::move(job.edited);
    LookedLines looks;
    looks.coloured = job.wanted->coloured;
    // Each piece's scopes are asked for as soon as it is parsed; those after it wait.
    d.parsed = true;
    d.parse_waiting([&](std::size_t i) {
      // An edit made since leaves the answer stale: the rest of the parse would be for nothing.
      if (job.overtaken->load(std::memory_order_relaxed)) return false;
      // The piece's lines: up to the line feed before the next piece, which starts a line.
      const std::uint32_t end = i + 1 < d.pieces.size() ? d.piece_end(i) - 1 : d.size();
      LookedLines part = d.looks_of_lines({{d.pieces[i].start, end}}, looks.coloured, *job.overtaken);
      looks.lines.insert(looks.lines.end(), part.lines.begin(), part.lines.end());
      looks.runs.insert(looks.runs.end(), part.runs.begin(), part.runs.end());
      d.let_go_outside(kept, i);
      return true;
    });
    job.changed = d.settled_from({{0, d.size()}});
    job.looks = std::move(looks);
    job.pieces = std::move(d.pieces);
    return;
  }
  if (job.parse) {
    d.edited = std::move(job.edited);
    std::vector<Span> changed = d.parse_waiting();
    d.parsed = true;
    // A text parsed for the first time changed everywhere.
    job.changed = d.settled_from(job.parsed ? std::move(changed) : std::vector<Span>{{0, d.size()}});
  }
  if (job.wanted && !job.overtaken->load(std::memory_order_relaxed)) {
    std::vector<Span> lines = std::move(job.wanted->lines);
    lines.insert(lines.end(), job.changed.begin(), job.changed.end());
    job.looks = d.looks_of_lines(std::move(lines), job.wanted->coloured, *job.overtaken);
  }
  // Freed here, on the worker: a long card's trees take a tenth of a second to free.
  if (job.keep) d.let_go_outside(kept);
  job.pieces = std::move(d.pieces);
}

MarkdownScopes::MarkdownScopes(std::uint32_t piece_units) : impl_(std::make_unique<Impl>(piece_units)) {}
MarkdownScopes::~MarkdownScopes() = default;

void MarkdownScopes::reset(std::u16string_view text) {
  Impl& d = *impl_;
  d.take_whole(text);
  d.unsettled = false;
  d.next_generation();
  d.edited.clear();
  d.parse_waiting();
  d.parsed = true;
}

void MarkdownScopes::reset_unparsed(std::u16string_view text) {
  Impl& d = *impl_;
  d.take_whole(text);
  d.parsed = false;
  d.unsettled = true;
  d.next_generation();
  d.edited.clear();
}

bool MarkdownScopes::parsed() const { return impl_->parsed; }

std::size_t MarkdownScopes::trees_held() const {
  return static_cast<std::size_t>(
      std::count_if(impl_->pieces.begin(), impl_->pieces.end(), [](const Piece& p) { return p.tree != nullptr; }));
}

std::function<void()> MarkdownScopes::let_go_of_tree() {
  Impl& d = *impl_;
  d.cached_inline.reset();
  const bool had = d.parsed;
  d.parsed = false;
  // The trees share nothing with this object's parsers: any thread may free them.
  auto pieces = std::make_shared<std::vector<Piece>>(std::move(d.pieces));
  d.pieces.clear();
  if (!had) return {};
  return [pieces] { pieces->clear(); };
}

void MarkdownScopes::edit_later(std::u16string_view text, std::uint32_t start, std::u16string_view removed,
                                std::uint32_t new_end, std::optional<TextPoint> start_point) {
  Impl& d = *impl_;
  if (!d.parsed && !d.unsettled) {
    reset(text);
    return;
  }
  if (!d.parsed) {
    // Nothing to move yet: the parse to come reads the text as it is then.
    d.take_whole(text);
    d.next_generation();
    return;
  }
  const auto old_end = static_cast<std::uint32_t>(start + removed.size());
  const std::u16string_view inserted = text.substr(start, new_end - start);
  std::size_t first = d.piece_at(start);
  const std::size_t last = removed.empty() ? first : d.piece_at(old_end - 1);
  // The piece before read this piece's first line: an edit of that line is one of its text too.
  const bool first_line = d.pieces[first].start <= start &&
                          text.substr(d.pieces[first].start, start - d.pieces[first].start).find(u'\n') ==
                              std::u16string_view::npos;
  if (first > 0 && first_line) {
    d.pieces[first - 1].tree.reset();
    d.pieces[first - 1].waiting = true;
  }
  Piece& piece = d.pieces[first];
  if (last != first) {
    // An edit across pieces is parsed afresh as one.
    d.pieces.erase(d.pieces.begin() + static_cast<std::ptrdiff_t>(first + 1),
                   d.pieces.begin() + static_cast<std::ptrdiff_t>(last + 1));
    d.pieces[first].tree.reset();
  } else if (piece.tree) {
    const TextPoint at = start_point ? TextPoint{start_point->row - piece.row, start_point->column}
                                     : advance({}, text.substr(piece.start, start - piece.start));
    TSInputEdit change{(start - piece.start) * 2,
                       (old_end - piece.start) * 2,
                       (new_end - piece.start) * 2,
                       ts_point(at),
                       ts_point(advance(at, removed)),
                       ts_point(advance(at, inserted))};
    ts_tree_edit(piece.tree.get(), &change);
  }
  d.pieces[first].waiting = true;
  const std::int64_t shift = static_cast<std::int64_t>(new_end) - old_end;
  const std::int64_t rows = static_cast<std::int64_t>(line_feeds(inserted)) - line_feeds(removed);
  for (std::size_t i = first + 1; i < d.pieces.size(); ++i) {
    d.pieces[i].start = static_cast<std::uint32_t>(d.pieces[i].start + shift);
    d.pieces[i].row = static_cast<std::uint32_t>(d.pieces[i].row + rows);
  }
  d.text = text;
  d.unsettled = true;
  d.next_generation();
  d.cached_inline.reset();
  d.edited.push_back({start, new_end});
}

bool MarkdownScopes::unsettled() const { return impl_->unsettled; }

std::vector<Span> MarkdownScopes::settle() {
  Impl& d = *impl_;
  if (!d.unsettled) return {};
  const bool first = !d.parsed;
  std::vector<Span> changed = d.parse_waiting();
  d.parsed = true;
  if (first) return d.settled_from({{0, d.size()}});
  return d.settled_from(std::move(changed));
}

std::shared_ptr<BackgroundParse> MarkdownScopes::background_parse(std::optional<LooksWanted> looks,
                                                                  std::optional<Span> keep) const {
  const Impl& d = *impl_;
  if (!d.unsettled && (!looks || looks->lines.empty() || !d.parsed)) return nullptr;
  auto job = std::make_shared<BackgroundParse>();
  job->text = std::u16string(d.text);
  // A tree is not safe on two threads at once; a copy of it is.
  for (const Piece& p : d.pieces) {
    job->pieces.push_back({p.start, p.row, TreePtr(p.tree ? ts_tree_copy(p.tree.get()) : nullptr), p.waiting});
  }
  if (job->pieces.empty()) job->pieces.push_back({});
  job->piece_units = d.piece_units;
  job->parse = d.unsettled;
  job->parsed = d.parsed;
  job->generation = d.generation;
  if (!d.overtaken) d.overtaken = std::make_shared<std::atomic<bool>>(false);
  job->overtaken = d.overtaken;
  job->edited = d.edited;
  job->wanted = std::move(looks);
  job->keep = keep;
  return job;
}

std::optional<BackgroundAnswer> MarkdownScopes::take_background_parse(BackgroundParse& job) {
  Impl& d = *impl_;
  if (d.unsettled != job.parse || job.generation != d.generation || job.pieces.empty()) return std::nullopt;
  if (job.parse) {
    d.pieces = std::move(job.pieces);
    d.parsed = true;
    d.cached_inline.reset();
    d.unsettled = false;
    d.next_generation();
    d.edited.clear();
  }
  return BackgroundAnswer{std::move(job.changed), std::move(job.looks)};
}

std::vector<Span> MarkdownScopes::edit(std::u16string_view text, std::uint32_t start, std::u16string_view removed,
                                       std::uint32_t new_end, std::optional<TextPoint> start_point) {
  if (!impl_->parsed) {
    reset(text);
    return {{0, static_cast<std::uint32_t>(text.size())}};
  }
  edit_later(text, start, removed, new_end, start_point);
  return settle();
}

std::vector<ScopeRange> MarkdownScopes::scopes(std::uint32_t from, std::uint32_t to) {
  std::vector<ScopeRange> out;
  if (!impl_->parsed || from >= to) return out;
  impl_->walk_tree(from, to, out);
  return out;
}

}  // namespace tessomar_desktop::editor
