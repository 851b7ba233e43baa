#include "desktop/editor/markdown_scopes.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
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

const char* read_text(void* payload, std::uint32_t byte_index, TSPoint, std::uint32_t* bytes_read) {
  const auto* text = static_cast<const std::u16string_view*>(payload);
  const std::size_t unit = byte_index / 2;
  if (unit >= text->size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>((text->size() - unit) * 2);
  return reinterpret_cast<const char*>(text->data() + unit);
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

// The stretches whose structure differs between a tree and the one parsed from it.
std::vector<Span> changed_spans(TSTree* old, TSTree* now) {
  std::vector<Span> out;
  std::uint32_t count = 0;
  TSRange* changed = ts_tree_get_changed_ranges(old, now, &count);
  for (std::uint32_t i = 0; i < count; ++i) out.push_back({changed[i].start_byte / 2, changed[i].end_byte / 2});
  std::free(changed);
  return out;
}

}  // namespace

struct BackgroundParse {
  std::u16string text;
  TreePtr tree;
  // False when the tree is parsed already and only looks are asked for.
  bool parse = true;
  std::uint64_t generation = 0;
  // Set once the text changed after the job was made: its work is for nothing, and ends early.
  std::shared_ptr<std::atomic<bool>> overtaken;
  // The edits the parse settles, whose paragraphs it colours again.
  std::vector<Span> edited;
  std::optional<LooksWanted> wanted;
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
  std::u16string_view text;
  ParserPtr block_parser = make_parser(block_grammar().language);
  ParserPtr inline_parser = make_parser(inline_grammar().language);
  TreePtr tree;
  // The inline tree of the paragraph asked for last: consecutive lines of one paragraph share it.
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

  TSInput input() { return {&text, read_text, TSInputEncodingUTF16}; }

  void parse_blocks(TSTree* old) {
    TSInput in = input();
    tree.reset(ts_parser_parse(block_parser.get(), old, in));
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
      TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree.get()));
      inline_spans(cursor, around.start, around.end, out);
      ts_tree_cursor_delete(&cursor);
    }
    return out;
  }

  // The inline tree of one block-grammar stretch of inline text: the stretch without the block
  // markers (quote marks, list indentation) that interrupt it on its later lines.
  TSTree* inline_tree(TSNode node) {
    const std::uint32_t s = ts_node_start_byte(node);
    const std::uint32_t e = ts_node_end_byte(node);
    if (cached_inline && cached_start == s && cached_end == e) return cached_inline.get();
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
    cached_start = s;
    cached_end = e;
    return cached_inline.get();
  }

  void emit(std::vector<ScopeRange>& out, TSNode n, Scope scope, std::uint32_t from, std::uint32_t to) {
    const std::uint32_t s = std::max(start_unit(n), from);
    const std::uint32_t e = std::min(end_unit(n), to);
    if (s < e) out.push_back({s, e, scope});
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

  // The scopes of [from, to) of the block tree into `out`.
  void walk_tree(std::uint32_t from, std::uint32_t to, std::vector<ScopeRange>& out) {
    TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree.get()));
    walk(cursor, block_grammar(), false, from, to, out);
    ts_tree_cursor_delete(&cursor);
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
        if (tree && from < to) walk_tree(from, to, scopes);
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
  MarkdownScopes::Impl d;
  d.text = job.text;
  d.tree = std::move(job.tree);
  if (job.parse) {
    const TreePtr old = std::move(d.tree);
    d.parse_blocks(old.get());
    d.edited = std::move(job.edited);
    // A text parsed for the first time changed everywhere.
    job.changed = d.settled_from(old ? changed_spans(old.get(), d.tree.get())
                                     : std::vector<Span>{{0, static_cast<std::uint32_t>(d.text.size())}});
  }
  if (job.wanted && !job.overtaken->load(std::memory_order_relaxed)) {
    std::vector<Span> lines = std::move(job.wanted->lines);
    lines.insert(lines.end(), job.changed.begin(), job.changed.end());
    job.looks = d.looks_of_lines(std::move(lines), job.wanted->coloured, *job.overtaken);
  }
  job.tree = std::move(d.tree);
}

MarkdownScopes::MarkdownScopes() : impl_(std::make_unique<Impl>()) {}
MarkdownScopes::~MarkdownScopes() = default;

void MarkdownScopes::reset(std::u16string_view text) {
  impl_->text = text;
  impl_->unsettled = false;
  impl_->next_generation();
  impl_->edited.clear();
  impl_->parse_blocks(nullptr);
}

void MarkdownScopes::reset_unparsed(std::u16string_view text) {
  impl_->text = text;
  impl_->tree.reset();
  impl_->cached_inline.reset();
  impl_->unsettled = true;
  impl_->next_generation();
  impl_->edited.clear();
}

bool MarkdownScopes::parsed() const { return impl_->tree != nullptr; }

std::function<void()> MarkdownScopes::let_go_of_tree() {
  impl_->cached_inline.reset();
  if (!impl_->tree) return {};
  // The tree shares nothing with this object's parsers: any thread may free it.
  auto tree = std::make_shared<TreePtr>(std::move(impl_->tree));
  return [tree] { tree->reset(); };
}

void MarkdownScopes::edit_later(std::u16string_view text, std::uint32_t start, std::u16string_view removed,
                                std::uint32_t new_end, std::optional<TextPoint> start_point) {
  Impl& d = *impl_;
  if (!d.tree && !d.unsettled) {
    reset(text);
    return;
  }
  if (!d.tree) {
    // Nothing to move yet: the parse to come reads the text as it is then.
    d.text = text;
    d.next_generation();
    return;
  }
  const TextPoint at = start_point ? *start_point : point_at(text, start);
  const auto old_end = static_cast<std::uint32_t>(start + removed.size());
  TSInputEdit change{start * 2,
                     old_end * 2,
                     new_end * 2,
                     ts_point(at),
                     ts_point(advance(at, removed)),
                     ts_point(advance(at, text.substr(start, new_end - start)))};
  d.text = text;
  ts_tree_edit(d.tree.get(), &change);
  d.unsettled = true;
  d.next_generation();
  d.cached_inline.reset();
  d.edited.push_back({start, new_end});
}

bool MarkdownScopes::unsettled() const { return impl_->unsettled; }

std::vector<Span> MarkdownScopes::settle() {
  Impl& d = *impl_;
  if (!d.unsettled) return {};
  TreePtr old = std::move(d.tree);
  d.parse_blocks(old.get());
  if (!old) return d.settled_from({{0, static_cast<std::uint32_t>(d.text.size())}});
  return d.settled_from(changed_spans(old.get(), d.tree.get()));
}

std::shared_ptr<BackgroundParse> MarkdownScopes::background_parse(std::optional<LooksWanted> looks) const {
  const Impl& d = *impl_;
  if (!d.unsettled && (!looks || looks->lines.empty() || !d.tree)) return nullptr;
  auto job = std::make_shared<BackgroundParse>();
  job->text = std::u16string(d.text);
  // A tree is not safe on two threads at once; a copy of it is. An unparsed text has none.
  if (d.tree) job->tree.reset(ts_tree_copy(d.tree.get()));
  job->parse = d.unsettled;
  job->generation = d.generation;
  if (!d.overtaken) d.overtaken = std::make_shared<std::atomic<bool>>(false);
  job->overtaken = d.overtaken;
  job->edited = d.edited;
  job->wanted = std::move(looks);
  return job;
}

std::optional<BackgroundAnswer> MarkdownScopes::take_background_parse(BackgroundParse& job) {
  Impl& d = *impl_;
  if (d.unsettled != job.parse || job.generation != d.generation || !job.tree) return std::nullopt;
  if (job.parse) {
    d.tree = std::move(job.tree);
    d.cached_inline.reset();
    d.unsettled = false;
    d.next_generation();
    d.edited.clear();
  }
  return BackgroundAnswer{std::move(job.changed), std::move(job.looks)};
}

std::vector<Span> MarkdownScopes::edit(std::u16string_view text, std::uint32_t start, std::u16string_view removed,
                                       std::uint32_t new_end, std::optional<TextPoint> start_point) {
  if (!impl_->tree) {
    reset(text);
    return {{0, static_cast<std::uint32_t>(text.size())}};
  }
  edit_later(text, start, removed, new_end, start_point);
  return settle();
}

std::vector<ScopeRange> MarkdownScopes::scopes(std::uint32_t from, std::uint32_t to) {
  std::vector<ScopeRange> out;
  if (!impl_->tree || from >= to) return out;
  impl_->walk_tree(from, to, out);
  return out;
}

}  // namespace tessomar_desktop::editor
