#pragma once
// The in-text search of a multi-line editor: a bar with a query field, the place of the match
// shown among all matches, and a close button. Typing finds the first match from the caret; Enter
// goes to the next, Shift+Enter to the previous, both wrapping at the ends; Escape or the close
// button hides the bar and gives the keyboard back to the editor at the caret it had when the bar
// opened, with nothing selected. The match is the editor's selection while the bar shows. Case is
// ignored.

#include <QTextCursor>
#include <QWidget>

#include <cstddef>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tessomar_desktop::ui {

class ClickLabel;

class TextSearchBar : public QWidget {
  Q_OBJECT
 public:
  TextSearchBar(QWidget* parent, QPlainTextEdit* editor);

  // Shows the bar with `query` (the editor's selection, or the last query when empty), selected
  // in the field, which takes the keyboard.
  void open(const QString& query);
  void close_bar();
  // Selects the next (or previous) match after (or before) the editor's selection.
  void step(bool forward);
  void render();

  QLineEdit* field() const { return field_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void find_from_caret();
  void show_count();

  QPlainTextEdit* editor_;
  // The author's caret when the bar opened; it follows the edits made meanwhile.
  QTextCursor opened_at_;
  QLineEdit* field_;
  QLabel* count_;
  ClickLabel* close_;
};

}  // namespace tessomar_desktop::ui
