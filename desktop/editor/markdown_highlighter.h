#pragma once
// The card editor's Markdown colouring over a Qt text document: a copy of the text in the editor's
// own units that follows every edit, the syntax tree kept up to date from it, and the colours of
// the installed highlight theme laid on the lines the edit touched. Composing text of an input
// method is not part of the document's text, so it is never parsed or coloured.
//
// A long text taken whole (a long card opened) would stall the editor for as long as its parse
// and the colouring of all its lines take: it is parsed on a worker instead, the lines in view are
// coloured at once from a parse of the stretch around them, and the worker also finds how every
// other line looks; the UI thread lays those looks on in short steps, those from the view on
// first. The paragraphs a long text's later parses change are found and given their looks on the
// worker too.

#include <QObject>
#include <QSyntaxHighlighter>
#include <QTextLayout>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/editor/markdown_scopes.h"

class QTextDocument;

namespace tessomar_desktop::editor {

class MarkdownHighlighter : public QObject {
  Q_OBJECT
 public:
  explicit MarkdownHighlighter(QTextDocument* document);
  ~MarkdownHighlighter() override;

  // Markdown cards are coloured; plain text and Typst cards are shown plain.
  void set_markdown(bool on);
  bool markdown() const { return markdown_; }
  // Takes the colours of the highlight theme installed now and colours the text again.
  void refresh_theme();
  // Replaces the document's whole text through `replace` and takes it afresh: the replacement is
  // parsed as a new text, not followed as an edit, and its lines are coloured once, as Qt lays
  // them out; a long one as said above, the lines from the start on first.
  void replace_text(const std::function<void()>& replace);
  // Puts the next stretch of a long text that is still arriving on at the document's end through
  // `put`, or at its start when `front`: the text is followed, its new lines wait for their
  // colours, and nothing is parsed until the last stretch comes in through `replace_text`.
  void take_arriving(const std::function<void()>& put, bool front = false);
  // The editor shows the text from the line at `position` on: the lines from there that a screen
  // can hold are coloured now if they are still waiting.
  void colour_in_view(int position);
  // True while lines wait to be coloured from the whole text's parse.
  bool colouring() const { return !to_colour_.empty(); }
  // Parses now what a long text's edits left waiting.
  void settle();
  // The same parse on a worker thread, what a pause in typing starts: the editor stays free while
  // it runs, and its answer colours the text when it comes back unless the text changed meanwhile.
  void settle_in_background();
  // True while edits wait for a parse.
  bool unsettled() const { return tree_.unsettled(); }
  // True while colours are laid on outside an edit: the document then reports a change of its
  // formats, which is no change of the text.
  bool recolouring() const { return recolouring_; }
  // The scopes of the stretch [from, to) of the text, for tests.
  std::vector<ScopeRange> scopes(std::uint32_t from, std::uint32_t to) { return tree_.scopes(from, to); }
  std::u16string_view text() const { return text_; }

 private:
  class Painter;
  void before_colouring(int position, int removed, int added);
  void after_colouring();
  void reset_from_document();
  // Copies the document's text into `text_`.
  void take_document_text();
  void recolour(std::vector<Span> spans);
  void recolour_settled(std::vector<Span> spans);
  // Takes the text afresh without parsing it and starts its parse on a worker: every line waits.
  void start_afresh();
  // The scopes a line is coloured with: from the tree once it is parsed, until then from a parse
  // of the stretch around the line.
  std::vector<ScopeRange> scopes_for(std::uint32_t from, std::uint32_t to);
  // Gives the lines that meet [from, to) the formats their scopes give, leaving the layout to the
  // next paint; answers the end of the last line coloured.
  int colour_lines(int from, int to);
  // Gives one line the formats its scopes give; true when they changed, its layout then waiting
  // for the next paint (a line being composed is left to Qt's recolouring, and answers false).
  bool give_formats(const QTextBlock& block);
  // One step of the colouring waiting lines from the looks found on a worker, and the next one
  // asked for while lines still wait.
  void colour_step();
  // The formats of a line from the looks found on a worker, if they hold it and the text is still
  // the one they were found for.
  std::optional<QList<QTextLayout::FormatRange>> looked(const QTextBlock& block) const;
  // Takes the answer of a background parse, `first` when it is the text's first.
  void take_answer(BackgroundParse& job, bool first);
  // Every line waits, those from the view on first.
  void wait_from_view();
  // Keeps the waiting stretches on their lines after the edit of [start, old_end) into
  // [start, new_end).
  void shift_waiting(int start, int old_end, int new_end);

  QTextDocument* document_;
  std::u16string text_;
  MarkdownScopes tree_;
  bool markdown_ = true;
  std::vector<Span> pending_;
  // The stretch Qt colours itself for the edit being handled.
  int coloured_from_ = 0;
  int coloured_to_ = 0;
  // A long text is parsed when typing pauses, not at every key.
  QTimer settle_timer_;
  bool recolouring_ = false;
  // While `replace_text` changes the document, and whether the document reported the change.
  bool replacing_ = false;
  bool replaced_ = false;
  // Colours the whole text again, outside an edit.
  void recolour_all();
  Painter* painter_ = nullptr;
  // While a long text taken whole is put in: Qt's colouring of its lines is left for later, and
  // whether the painter's connection to the document is taken off meanwhile.
  bool deferring_ = false;
  bool painter_detached_ = false;
  // While `take_arriving` puts a stretch on, and whether at the start.
  bool arriving_ = false;
  bool arriving_front_ = false;
  // Puts the painter's connection back between the tree's update and the colouring after.
  void reattach_painter();
  QMetaObject::Connection after_colouring_;
  // The stretches whose lines wait for their colours from the parse of the whole text, in the
  // order they are coloured in, and the turns of the event loop that colour them.
  std::vector<Span> to_colour_;
  QTimer step_timer_;
  // The looks a worker found for the waiting lines, and the text's generation they fit.
  std::optional<LookedLines> looks_;
  std::uint64_t looks_generation_ = 0;
  // Where the view was last said to start, and the view last coloured: where it starts, the
  // text's generation, and whether the whole text was parsed then.
  int view_at_ = 0;
  struct Viewed {
    int from = 0;
    std::uint64_t generation = 0;
    bool parsed = false;
  };
  std::optional<Viewed> viewed_;
  // The parse of the stretch around the lines last coloured before the whole text was parsed:
  // its own copy of the stretch, where it starts in the text, and its text's generation.
  std::unique_ptr<MarkdownScopes> window_;
  std::u16string window_text_;
  std::uint32_t window_from_ = 0;
  std::uint64_t text_generation_ = 0;
  std::uint64_t window_generation_ = 0;
};

}  // namespace tessomar_desktop::editor
