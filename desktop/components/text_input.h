#pragma once
// One text input of the window over Qt's line and plain-text editors.
//
// The input keeps its own text, caret, selection and undo history (the toolkit's state); `App`
// holds the input and reads the text from it. `changed` is raised only by the author's edits and by
// `replace_all_as_one_edit`; `set_text` and `clear` never raise it. `text()` returns exactly the
// stored characters (no U+00A0 folding, block separators as line feeds).
//
// A long text given to the code editor by `set_text` is shown from its start before all of it is
// in: the editor takes its first stretch at once and the rest after its first paint (a hidden
// editor's first paint is its first show). A caret placed beyond that stretch before the author
// touched the text shows the stretch around it instead, and what lies before that stretch comes in
// after the rest, at the front. Until all is in every read (`text`, `raw_text`, `trimmed_length`,
// the caret's character, the changes told by `edited`) answers for the whole text; typing in the
// stretch shown (away from its first and last lines) lands there at once, in the place it has in
// the whole text, and anything else that edits or moves through the text (a chord, a click, a
// drop, every editing call here) first takes the rest in, so nothing lands in or is saved from a
// part.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTextCursor;

namespace tessomar_desktop::editor {
class MarkdownHighlighter;
class SpacedLayout;
}

namespace tessomar_desktop {

class TextInput : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { single_line, multi_line, auto_grow, code_editor };

  // `min_rows`/`max_rows` count visible rows of an auto-grow input.
  TextInput(Mode mode, QWidget* parent = nullptr, int min_rows = 1, int max_rows = 1);

  Mode mode() const { return mode_; }
  int min_rows() const { return min_rows_; }
  int max_rows() const { return max_rows_; }

  std::string text() const;
  // text() before its conversion to UTF-8: a copy of the characters, cheap to take on the UI thread
  // and convert elsewhere.
  QString raw_text() const;
  // The length of text() in UTF-16 units without its trailing white space, found without copying
  // the text.
  std::size_t trimmed_length() const;
  // Replaces the whole text without raising `changed`.
  void set_text(std::string_view text);
  void clear() { set_text({}); }
  // Replaces the whole text in one edit (one undo step) and raises `changed` once.
  void replace_all_as_one_edit(std::string_view text);
  // Replaces the text from the character (code point) position `from` to its end with `tail` in
  // one edit (one undo step) and raises `changed` once. The caret stays where it was, or goes to
  // `from` when it lay in the part replaced; the focus and the scroll position stay as they are.
  void replace_end_as_one_edit(std::size_t from, std::string_view tail);
  // Moves the caret to the character (code point) position `chars` and takes focus.
  void move_caret_to_char(std::size_t chars);
  // The same without taking focus.
  void place_caret_at_char(std::size_t chars);
  // Caret position in characters.
  std::size_t caret_char() const;
  // How many lines the editor keeps visible around the caret; a margin larger than the view keeps
  // the caret's line in the middle while typing.
  void set_scroll_margin(int lines);
  int scroll_margin() const { return scroll_margin_; }

  void set_placeholder(const QString& text);
  // A single-line input for a secret (a passphrase): what is typed shows as dots and cannot be
  // copied or dragged out (`clear` also drops the edit history that held it). No effect on the
  // other modes.
  void hide_typed_text();
  QString placeholder() const;

  // The editing widget itself, for views that lay it out and tests that type into it.
  QWidget* editor_widget() const;

  // The code editor's own parts (none in the other modes): the multi-line editor, its Markdown
  // colouring, and the fill of its right-click menu, asked each time the menu opens.
  QPlainTextEdit* plain_editor() const { return plain_; }
  editor::MarkdownHighlighter* highlighter() const { return highlighter_; }
  void set_context_menu(std::function<void(QMenu&)> fill);
  // The code editor's line height in whole pixels: every line gets that much room, its text at
  // the bottom of it. Nothing in the other modes.
  void set_line_height(int pixels);
  // The top of the first visible line in the editor's viewport, once its text is laid out.
  std::optional<double> first_line_top() const;
  // True while an input method is composing text that is not committed yet.
  bool composing() const;
  // The selected text, line breaks as line feeds; empty without a selection.
  std::string selected_text() const;
  // Inserts at the caret, in place of the selection, as one undo step; raises no `changed`: code
  // that edits the text marks the edit itself.
  void insert_at_caret(std::string_view text);
  // The changes of a multi-line input's text since `set_text` put it in whole, each told by `edited`
  // as it is made; and whether they still make up the text exactly: a text that the document reads
  // back otherwise than it was given (carriage returns, separators) makes none, and neither does a
  // change the document reports out of step with its length.
  std::uint64_t edit_revision() const { return edit_revision_; }
  // Counts the texts put in whole: changes told under one count follow on from that text.
  std::uint64_t whole_texts() const { return whole_texts_; }
  // The length of text() in UTF-16 units, found without copying the text.
  std::size_t units() const;
  bool edits_exact() const { return edits_exact_; }
  // True while the rest of a long text given to `set_text` waits to be taken into the editor.
  // Typing into the part shown lands there at once, clear of its first and last lines; whatever
  // else the author does to the text takes the rest in first.
  bool taking_in() const { return taking_in_; }
  // Takes the rest of such a text in now.
  void take_in_rest();
  // Takes the next stretch of the rest in (what follows the part shown first, then what comes
  // before it), the last one as `take_in_rest` does, and asks for the next turn while more is left.
  void take_in_step();
  // Inserts at the UTF-16 offset `units` (clamped to the text) as one undo step; the caret keeps
  // its place in the text. Raises no `changed`, like `insert_at_caret`.
  void insert_at(std::size_t units, std::string_view text);
  // Replaces the UTF-16 units [from, to) (clamped to the text) by `text` as one undo step; raises no
  // `changed`, like `insert_at`. A caret outside the range keeps its place in the text, one inside
  // it keeps its offset (within the new text), and the view keeps its scroll: replacing the whole
  // text leaves the author where they were.
  void replace_range(std::size_t from, std::size_t to, std::string_view text);
  // No line of the code editor grows past `bytes` (in UTF-8) through what the author types,
  // pastes, drops or commits from an input method: such an insertion is dropped whole and
  // `refused` is called. Code's own edits are not held to it.
  void set_line_bound(std::size_t bytes, std::function<void()> refused);

 signals:
  void changed();
  // The text changed: `removed` UTF-16 units at unit `at` gave way to `inserted` (line feeds for
  // line breaks). Composing text, colouring and a text put in whole are no change; every other
  // edit, the author's or code's, is, and `edit_revision` counts it.
  void edited(std::size_t at, std::size_t removed, const QString& inserted);
  // Enter pressed; `modified` when a modifier (Shift, Ctrl, Alt, Meta) was held.
  void enter_pressed(bool modified);
  void blurred();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void insert_quietly(QTextCursor& cursor, std::string_view text);
  void on_contents_change(int position, int added);
  // Shows the units [from, to) of `whole` in the editor, the rest of it waiting to be taken in
  // (all of it when the range is the whole text).
  void show_part(QString whole, qsizetype from, qsizetype to);
  // Puts `more` of a long text on at the end of the editor's text, or at its start when `front`,
  // the caret and the view kept on the text they were on; `last` when it is all of the rest.
  void put_taken_in(const QString& more, bool front, bool last);
  // Whether the author's `event` edits only the part of a long text shown so far, as typing does
  // away from its end, so the rest need not be in first.
  bool lands_in_shown_part(const QEvent& event) const;
  // A whole text is in: the changes count again from it.
  void start_edits(bool exact);
  // A growing box's height: its lines of text, never fewer than its fewest rows nor more than its
  // most (past those it scrolls).
  void fit_rows();
  Mode mode_;
  int min_rows_;
  int max_rows_;
  int scroll_margin_ = 0;
  bool quiet_ = false;
  // Set while a whole text goes in, which is no change of the one before.
  bool whole_text_ = false;
  std::uint64_t edit_revision_ = 0;
  std::uint64_t whole_texts_ = 0;
  bool edits_exact_ = true;
  // The length of the document's text in UTF-16 units as the last change left it.
  qsizetype units_ = 0;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  editor::MarkdownHighlighter* highlighter_ = nullptr;
  editor::SpacedLayout* spaced_ = nullptr;
  // Whether a long text is still coming in; what its shown part left out after and before it, the
  // whole text as given, the document's revision it was shown at, and the turn that takes the rest
  // in after the first paint.
  bool taking_in_ = false;
  QString rest_;
  QString before_;
  QString whole_;
  int shown_revision_ = 0;
  QTimer take_in_timer_;
};

}  // namespace tessomar_desktop
