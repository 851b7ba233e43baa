#pragma once
// Markdown highlighting of a card's text without widgets: the text's syntax tree, kept up to date
// edit by edit, and the scope of every highlighted stretch in a range of it.
//
// The text is UTF-16 (the editor's own units), so offsets here are the editor's positions. Block
// structure (headings, lists, fences, quotes, front matter) comes from the block grammar, which is
// re-parsed incrementally after each edit from the previous tree; a long text is parsed in pieces
// cut at its headings, so that an edit parses its own piece again and not the whole text. The text
// inside a paragraph or heading comes from the inline grammar, parsed one paragraph at a time when
// its scopes are asked for. Neither ever walks the whole text for one keystroke.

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

// How a stretch of text is drawn, in one byte: the scope its colour comes from plus one (0: the
// text's own colour), and whether it is italic and bold. 0 is the text's own look.
using Look = std::uint8_t;
constexpr Look kLookColour = 0x0f;
constexpr Look kLookItalic = 0x10;
constexpr Look kLookBold = 0x20;
constexpr std::size_t kLooks = 0x40;
// Which scopes the highlight theme gives a colour, one bit a scope.
using ColouredScopes = std::uint16_t;

// The look of each unit of [from, to) into `out`, given the scopes of the stretch in the order
// `MarkdownScopes::scopes` answers them: the colour of the last coloured scope over the unit,
// italic under emphasis, bold under strong emphasis and titles.
void looks_of(const std::vector<ScopeRange>& scopes, std::uint32_t from, std::uint32_t to, ColouredScopes coloured,
              std::vector<Look>& out);

// A stretch of one line drawn with one look other than the text's own.
struct LookRun {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  Look look = 0;
  bool operator==(const LookRun&) const = default;
};

// The runs of the line [line_start, line_end) from `looks`, the looks of the units from `from` on.
void add_look_runs(const std::vector<Look>& looks, std::uint32_t from, std::uint32_t line_start, std::uint32_t line_end,
                   std::vector<LookRun>& out);

// The looks of whole lines: the stretches of lines they cover (each from a line's start to the end
// of a line, line feed left out) and the runs on them, both in the text's order.
struct LookedLines {
  std::vector<Span> lines;
  std::vector<LookRun> runs;
  ColouredScopes coloured = 0;
};

// A line and column (in UTF-16 units) of the text.
struct TextPoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// The point of `offset`, found by counting line feeds before it.
TextPoint point_at(std::u16string_view text, std::uint32_t offset);

// The block parse of the text as the edits made later left it, run on another thread: the text
// and the tree are its own copies, so it shares nothing with the editor while it runs. It also
// finds the paragraphs the parse changed, and the looks of the lines asked for.
struct BackgroundParse;
void run_background_parse(BackgroundParse& job);

// What a background parse asks besides the parse: the looks of the lines that meet `lines` and of
// those the parse changed, for a theme colouring `coloured`.
struct LooksWanted {
  std::vector<Span> lines;
  ColouredScopes coloured = 0;
};

// A background parse taken back: the stretches whose highlighting changed, as `settle` answers,
// and the looks asked for.
struct BackgroundAnswer {
  std::vector<Span> changed;
  std::optional<LookedLines> looks;
};

class MarkdownScopes {
 public:
  // A text is cut into pieces of at least `piece_units` units (the scopes are the same whatever
  // the size; tests make it small).
  explicit MarkdownScopes(std::uint32_t piece_units = 32 * 1024);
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
  // How many pieces of the text hold a syntax tree now.
  std::size_t trees_held() const;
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
  // (none while nothing waits and no looks are wanted; a parsed text's job only finds looks), then
  // its outcome taken back. An edit, reset or settle made after the job was made leaves its answer
  // stale: it is dropped (none). With `keep`, only the pieces of the text that meet it or an edit
  // the job settles keep their trees after the job (the others are parsed again, alone, when
  // their scopes are asked for): a long text then holds a few pieces' trees, not one of its whole.
  std::shared_ptr<BackgroundParse> background_parse(std::optional<LooksWanted> looks = std::nullopt,
                                                    std::optional<Span> keep = std::nullopt) const;
  std::optional<BackgroundAnswer> take_background_parse(BackgroundParse& job);
  // The scopes of the stretches that meet [from, to), clipped to it; enclosing stretches come
  // before the ones inside them, so a later range overrides an earlier one where they overlap.
  std::vector<ScopeRange> scopes(std::uint32_t from, std::uint32_t to);

 private:
  struct Impl;
  friend void run_background_parse(BackgroundParse& job);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessomar_desktop::editor
