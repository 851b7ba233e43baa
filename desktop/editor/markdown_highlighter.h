#pragma once
// The card editor's Markdown colouring over a Qt text document: a copy of the text in the editor's
// own units that follows every edit, the syntax tree kept up to date from it, and the colours of
// the installed highlight theme laid on the lines the edit touched. Composing text of an input
// method is not part of the document's text, so it is never parsed or coloured.

#include <QObject>
#include <QSyntaxHighlighter>
#include <QTimer>

#include <functional>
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
  // them out.
  void replace_text(const std::function<void()>& replace);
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
  void recolour(std::vector<Span> spans);
  void recolour_settled(std::vector<Span> spans);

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
};

}  // namespace tessomar_desktop::editor
