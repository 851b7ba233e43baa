#pragma once
// Markdown highlighting of a card's text without widgets: the text's syntax tree, kept up to date
// edit by edit, and the scope of every highlighted stretch in a range of it.
//
// The text is UTF-16 (the editor's own units), so offsets here are the editor's positions. Block
// structure (headings, lists, fences, quotes, front matter) comes from the block grammar, which is
// re-parsed incrementally after each edit from the previous tree; the text inside a paragraph or
// heading comes from the inline grammar, parsed one paragraph at a time when its scopes are asked
// for. Neither ever walks the whole text for one keystroke.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tessomar_desktop::editor {

// The highlight theme's scope names, plus the two that change the font rather than the colour.
enum class Scope : std::uint8_t {
  title,                  // "title": heading text
  punctuation_special,    // "punctuation.special": heading marks, rules, quote marks
  punctuation_delimiter,  // "punctuation.delimiter": emphasis, code and link punctuation, fences
  list_marker,            // "punctuation.list_marker"
  code_span,              // "text.code.span"
  literal,                // "text.literal": code blocks, front matter
  link_text,              // "link_text"
  link_uri,               // "link_uri"
  emphasis,               // italic
  strong,                 // bold
};

// The highlight theme's name of a scope; empty for the font-only scopes.
std::string_view scope_name(Scope scope);

struct ScopeRange {
  std::uint32_t start = 0;  // UTF-16 units
  std::uint32_t end = 0;
  Scope scope = Scope::title;
  bool operator==(const ScopeRange&) const = default;
};

struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const Span&) const = default;
};

// The same stretches sorted, with overlapping and touching ones joined.
std::vector<Span> merge_spans(std::vector<Span> spans);

// A line and column (in UTF-16 units) of the text.
struct TextPoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// The point of `offset`, found by counting line feeds before it.
TextPoint point_at(std::u16string_view text, std::uint32_t offset);

// The block parse of the text as the edits made later left it, run on another thread: the text
// and the tree are its own copies, so it shares nothing with the editor while it runs.
struct BackgroundParse;
void run_background_parse(BackgroundParse& job);

class MarkdownScopes {
 public:
  MarkdownScopes();
  ~MarkdownScopes();
  MarkdownScopes(const MarkdownScopes&) = delete;
  MarkdownScopes& operator=(const MarkdownScopes&) = delete;

  // Parses `text` afresh. `text` must stay alive and unchanged until the next reset or edit.
  void reset(std::u16string_view text);
  // Takes `text` afresh without parsing it: no scopes until a settle (here or in the background)
  // parses it, and edits made meanwhile are only noted. For a text whose parse would stall.
  void reset_unparsed(std::u16string_view text);
  // False from reset_unparsed until the text is parsed.
  bool parsed() const;
  // Gives up the tree (no scopes until the next reset) as a job that frees it, for a caller that
  // runs it elsewhere: a long text's tree takes milliseconds to free. None when there is no tree.
  std::function<void()> let_go_of_tree();
  // After the stretch [start, old_end) of the previous text became [start, new_end) of `text`:
  // updates the tree from the previous one and answers the stretches whose highlighting may have
  // changed beyond the edited lines (block structure that changed, and the paragraphs the edit
  // touched). `start_point` is where `start` lies; found by counting when not given.
  // `removed` is the previous text of the edited stretch, for the points of its end.
  std::vector<Span> edit(std::u16string_view text, std::uint32_t start, std::u16string_view removed,
                         std::uint32_t new_end, std::optional<TextPoint> start_point = std::nullopt);
  // The same edit, only moved into the tree's positions: cheap, with the structure as it was until
  // `settle` parses (an unparsed text stays unparsed). For long texts, whose parse costs more than
  // a keystroke may.
  void edit_later(std::u16string_view text, std::uint32_t start, std::u16string_view removed, std::uint32_t new_end,
                  std::optional<TextPoint> start_point = std::nullopt);
  // Parses after the edits made later; answers the stretches whose structure changed.
  std::vector<Span> settle();
  bool unsettled() const;
  // `settle` in two halves, for a parse that would stall the editor: the job to run elsewhere
  // (none while nothing waits), then its outcome taken back as `settle` answers. An edit, reset or
  // settle made after the job was made leaves its answer stale: it is dropped (none).
  std::shared_ptr<BackgroundParse> background_parse() const;
  std::optional<std::vector<Span>> take_background_parse(BackgroundParse& job);
  // The scopes of the stretches that meet [from, to), clipped to it; enclosing stretches come
  // before the ones inside them, so a later range overrides an earlier one where they overlap.
  std::vector<ScopeRange> scopes(std::uint32_t from, std::uint32_t to);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessomar_desktop::editor
