#include "desktop/components/text_input.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "common/utf8.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/editor/markdown_highlighter.h"
#include "desktop/editor/spaced_layout.h"
#include "desktop/pool/work_pool.h"
#include "platform/memory.h"

namespace tessomar_desktop {

namespace utf8 = tessomar_common::utf8;

namespace {

// A text this long (in UTF-16 units, about 1 MB of Chinese) leaves enough memory behind when it is
// replaced that the memory is handed back to the system.
constexpr int kLongTextUnits = 1 << 19;
// A text longer than this is shown from a first stretch of about this many units (many screens),
// the rest taken in after the first paint: laying out a long text's lines held its first paint for
// most of a second.
constexpr qsizetype kFirstStretchUnits = 16 * 1024;
// Waits this long for the first paint (a window behind others is not painted) before taking the
// rest in anyway; the reads answer for the whole text meanwhile. A wait as short as a busy turn of
// the window would run out before the first paint and put the rest in ahead of it.
constexpr int kFirstPaintWaitMs = 2000;
// And this long after the first paint: a frame, so that the paint is on the screen, and the turn of
// the event loop that painted it over, before the rest holds the window.
constexpr int kAfterFirstPaintMs = 16;
// The rest goes in this many units at a time (cut after a line feed), a turn of the event loop
// each, so keys typed meanwhile land between two: at once, a 10 MB card's rest held the window for
// most of a second. Below the count's eager bound, each stretch's lines are counted as they come.
constexpr qsizetype kTakeInUnits = 48 * 1024;

// Whether the document reads `text` back as it was given: it turns carriage returns, paragraph and
// frame separators into line breaks.
bool reads_back_as_given(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC || u == 0) return false;
  }
  return true;
}

// Where a text's first stretch ends: after a line feed near its first units, never inside a pair
// of surrogates. None (the text's length) when the text cannot be shown in two parts: the two
// parts and the text they make up would read differently before and after the rest is in.
qsizetype first_stretch_end(const QString& text, bool as_given) {
  if (text.size() <= 4 * kFirstStretchUnits || !as_given) return text.size();
  const qsizetype feed = text.indexOf(QLatin1Char('\n'), kFirstStretchUnits);
  if (feed >= 0 && feed < 2 * kFirstStretchUnits) return feed + 1;
  qsizetype end = kFirstStretchUnits;
  if (text.at(end - 1).isHighSurrogate()) ++end;
  return end;
}

// The stretch of a text to show first around its unit `at`: from the start of a line some screens
// before it to the end of a line some screens after, never inside a pair of surrogates.
std::pair<qsizetype, qsizetype> stretch_around(const QString& text, qsizetype at) {
  at = std::clamp<qsizetype>(at, 0, text.size());
  qsizetype from = std::max<qsizetype>(0, at - kFirstStretchUnits);
  if (from > 0) {
    const qsizetype feed = text.lastIndexOf(QLatin1Char('\n'), from - 1);
    if (feed >= 0 && feed + 1 > from - kFirstStretchUnits) from = feed + 1;
    if (text.at(from - 1).isHighSurrogate()) --from;
  }
  qsizetype to = std::min<qsizetype>(text.size(), at + kFirstStretchUnits);
  if (to < text.size()) {
    const qsizetype feed = text.indexOf(QLatin1Char('\n'), to);
    to = feed >= 0 && feed < to + kFirstStretchUnits ? feed + 1 : to;
    if (text.at(to - 1).isHighSurrogate()) ++to;
  }
  return {from, to};
}

QString to_q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether any line of `text` (ended by any of the breaks the editor makes a new line of) takes
// more than `bound` bytes in UTF-8.
bool has_line_over(const QString& text, std::size_t bound) {
  std::size_t bytes = 0;
  for (const QChar c : text) {
    if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
      bytes = 0;
      continue;
    }
    // A surrogate is half of a four-byte character.
    bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    if (bytes > bound) return true;
  }
  return false;
}

}  // namespace

// The multi-line editor: it knows when an input method is composing, fills its right-click menu
// through the caller, and answers where its first visible line is.
class PlainEditor : public QPlainTextEdit {
 public:
  explicit PlainEditor(QWidget* parent) : QPlainTextEdit(parent) {}

  std::function<void(QMenu&)> fill_menu;
  // Called before the author's input (a key, a click, a drop, a menu) reaches the text.
  std::function<void(const QEvent&)> before_input;
  // Set while an input-method event that commits nothing is handled: the document then changes
  // only in its composing area.
  bool composing_only = false;
  bool preedit_shown = false;
  std::size_t line_bound = 0;  // none when 0
  std::function<void()> refused;

  std::optional<double> first_line_top() const {
    const QTextBlock block = firstVisibleBlock();
    if (!block.isValid() || block.layout() == nullptr || block.layout()->lineCount() == 0) return std::nullopt;
    return blockBoundingGeometry(block).translated(contentOffset()).top();
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::InputMethod:
      case QEvent::ContextMenu:
      case QEvent::Drop:
        if (before_input) before_input(*event);
        break;
      default:
        break;
    }
    return QPlainTextEdit::event(event);
  }

  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
        event->type() == QEvent::Drop) {
      if (before_input) before_input(*event);
    }
    return QPlainTextEdit::viewportEvent(event);
  }

  // Whether putting `inserted` in place of the selection makes a line longer than the bound, told
  // through `refused` when it does. Most lines are far shorter than the bound even at three bytes
  // a unit, which is told without copying them.
  bool refuse(const QString& inserted) {
    if (line_bound == 0 || inserted.isEmpty()) return false;
    const QTextCursor cursor = textCursor();
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    const int head = cursor.selectionStart() - first.position();
    const int tail = last.length() - 1 - (cursor.selectionEnd() - last.position());
    if (static_cast<std::size_t>(head + inserted.size() + tail) * 3 <= line_bound) return false;
    if (!has_line_over(first.text().left(head) + inserted + last.text().mid(last.length() - 1 - tail), line_bound))
      return false;
    if (refused) refused();
    return true;
  }

  void keyPressEvent(QKeyEvent* event) override {
    // The menu key and Shift+F10 open the menu a right click opens, at the caret.
    if (fill_menu && ui::is_menu_key(*event)) {
      event->accept();
      open_menu(viewport()->mapToGlobal(cursorRect().bottomLeft()));
      return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && (typed.front().isPrint() || typed.front() == u'\t') && refuse(typed)) {
      event->accept();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  void insertFromMimeData(const QMimeData* source) override {
    if (source->hasText() && refuse(source->text())) return;
    QPlainTextEdit::insertFromMimeData(source);
  }

  void inputMethodEvent(QInputMethodEvent* event) override {
    if (!event->commitString().isEmpty() && refuse(event->commitString())) {
      // The composition ends as the input method asks; only its text is left out.
      QInputMethodEvent dropped(event->preeditString(), event->attributes());
      inputMethodEvent(&dropped);
      return;
    }
    composing_only = event->commitString().isEmpty() && event->replacementLength() == 0;
    QPlainTextEdit::inputMethodEvent(event);
    composing_only = false;
    preedit_shown = !event->preeditString().isEmpty();
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    if (!fill_menu) {
      QPlainTextEdit::contextMenuEvent(event);
      return;
    }
    open_menu(event->globalPos());
  }

  void open_menu(const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setObjectName("editor-context-menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill_menu(*menu);
    menu->popup(at);
  }
};

TextInput::TextInput(Mode mode, QWidget* parent, int min_rows, int max_rows)
    : QWidget(parent), mode_(mode), min_rows_(min_rows), max_rows_(max_rows) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (mode == Mode::single_line) {
    line_ = new QLineEdit(this);
    // A view gives the input its height (a dialog's field is taller than one line of text), and the
    // line fills it with its text in the middle: left to itself a line edit keeps the height of one
    // line whatever room it is given. The input as a whole keeps the line edit's habit of asking
    // for no more than that height, so a layout with room to spare does not stretch it.
    line_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(line_);
    connect(line_, &QLineEdit::textEdited, this, [this] { emit changed(); });
    line_->installEventFilter(this);
    setFocusProxy(line_);
    return;
  }
  auto* plain = new PlainEditor(this);
  plain_ = plain;
  plain->before_input = [this](const QEvent& event) {
    if (!lands_in_shown_part(event)) take_in_rest();
  };
  take_in_timer_.setSingleShot(true);
  connect(&take_in_timer_, &QTimer::timeout, this, &TextInput::take_in_step);
  plain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Lines wrap at the view's width, so there is nothing beside it to scroll to. The layout's widest
  // line can still count a few pixels past the view (one measured at a width the view had before),
  // which showed a bar under the last line and let the text slide under the vertical bar.
  plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  plain_->setTabChangesFocus(mode != Mode::code_editor);
  layout->addWidget(plain_);
  if (mode == Mode::code_editor) {
    // Qt's own plain-text layout ignores a block's line height; the prose line height needs ours.
    auto* document = new QTextDocument(plain_);
    spaced_ = new editor::SpacedLayout(document);
    document->setDocumentLayout(spaced_);
    plain_->setDocument(document);
    highlighter_ = new editor::MarkdownHighlighter(plain_->document());
    // A long text's lines wait for their colours: those that come into view get them first.
    connect(plain_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { highlighter_->colour_in_view(plain_->cursorForPosition(QPoint(0, 0)).position()); });
  }
  // Composing text is not the author's text yet: only its commit is an edit. Colouring is none.
  connect(plain_->document(), &QTextDocument::contentsChanged, this, [this, plain] {
    if (!quiet_ && !plain->composing_only && !(highlighter_ != nullptr && highlighter_->recolouring())) emit changed();
  });
  connect(plain_->document(), &QTextDocument::contentsChange, this, [this, plain](int position, int, int added) {
    if (whole_text_ || plain->composing_only || (highlighter_ != nullptr && highlighter_->recolouring())) return;
    on_contents_change(position, added);
  });
  connect(plain_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (scroll_margin_ > 0) plain_->centerCursor();
  });
  plain_->installEventFilter(this);
  plain_->viewport()->installEventFilter(this);
  setFocusProxy(plain_);
  if (mode == Mode::auto_grow) {
    connect(plain_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fit_rows(); });
    fit_rows();
  }
}

void TextInput::fit_rows() {
  // The plain-text layout measures a document in lines, wrapped ones included.
  const int lines = static_cast<int>(plain_->document()->size().height());
  const int rows = std::clamp(lines, min_rows_, max_rows_);
  const int margins = static_cast<int>(2 * plain_->document()->documentMargin()) + 2 * plain_->frameWidth() +
                      plain_->contentsMargins().top() + plain_->contentsMargins().bottom();
  setFixedHeight(rows * plain_->fontMetrics().lineSpacing() + margins);
}

void TextInput::on_contents_change(int position, int added) {
  // The document counts the paragraph separator it ends with, and may report a change wider than
  // the one made (the characters around it read the same): the change is measured against the
  // lengths before and after, and what came is read from the document.
  const qsizetype before = units_;
  const qsizetype length = plain_->document()->characterCount() - 1;
  const qsizetype came = std::min<qsizetype>(added, length - position);
  const qsizetype went = before - length + came;
  units_ = length;
  if (position < 0 || came < 0 || went < 0 || position + went > before) edits_exact_ = false;
  if (!edits_exact_ || (came == 0 && went == 0)) return;
  QString inserted;
  if (came > 0) {
    QTextCursor range(plain_->document());
    range.setPosition(position);
    range.setPosition(static_cast<int>(position + came), QTextCursor::KeepAnchor);
    inserted = range.selectedText();
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  }
  ++edit_revision_;
  // A change in the part shown is told at its place in the whole text.
  emit edited(static_cast<std::size_t>(position + before_.size()), static_cast<std::size_t>(went), inserted);
}

void TextInput::start_edits(bool exact) {
  ++whole_texts_;
  edit_revision_ = 0;
  edits_exact_ = exact;
  units_ = plain_->document()->characterCount() - 1;
}

std::string TextInput::text() const { return raw_text().toStdString(); }

QString TextInput::raw_text() const {
  if (line_ != nullptr) return line_->text();
  // The whole text as given while the part shown is unchanged: no copy at all.
  if (taking_in() && !whole_.isNull() && plain_->document()->revision() == shown_revision_) return whole_;
  // toPlainText() folds U+00A0 into a space; the raw text keeps every character and only marks
  // block boundaries with U+2029, which are the line feeds the author typed.
  QString raw = plain_->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (taking_in()) return before_ + raw + rest_;
  return raw;
}

std::size_t TextInput::units() const {
  if (line_ != nullptr) return static_cast<std::size_t>(line_->text().size());
  return static_cast<std::size_t>(before_.size() + plain_->document()->characterCount() - 1 + rest_.size());
}

std::size_t TextInput::trimmed_length() const {
  if (line_ != nullptr) {
    const QString text = line_->text();
    qsizetype end = text.size();
    while (end > 0 && utf8::is_white_space(text.at(end - 1).unicode())) --end;
    return static_cast<std::size_t>(end);
  }
  // The document ends with a paragraph separator of its own that the text does not hold; every
  // white-space character is in the basic plane, so one unit is one character here.
  const QTextDocument* document = plain_->document();
  int end = document->characterCount() - 1;
  const qsizetype front = before_.size();
  if (taking_in()) {
    qsizetype rest = rest_.size();
    while (rest > 0 && utf8::is_white_space(rest_.at(rest - 1).unicode())) --rest;
    if (rest > 0) return static_cast<std::size_t>(front + end + rest);
  }
  while (end > 0 && utf8::is_white_space(document->characterAt(end - 1).unicode())) --end;
  if (end > 0 || front == 0) return static_cast<std::size_t>(front + end);
  qsizetype before = front;
  while (before > 0 && utf8::is_white_space(before_.at(before - 1).unicode())) --before;
  return static_cast<std::size_t>(before);
}

void TextInput::set_text(std::string_view text) {
  if (line_ != nullptr) {
    line_->setText(to_q(text));  // setText raises textChanged, not textEdited.
    return;
  }
  const bool was_long = plain_->document()->characterCount() > kLongTextUnits ||
                        rest_.size() + before_.size() > kLongTextUnits;
  QString whole = to_q(text);
  const bool as_given = reads_back_as_given(whole);
  // Only the code editor shows a long text in parts. One not on screen yet (the studio shown
  // after the card is put in, as at the start) waits for its first show to paint.
  const qsizetype first = mode_ == Mode::code_editor ? first_stretch_end(whole, as_given) : whole.size();
  show_part(std::move(whole), 0, first);
  start_edits(as_given);
  // A long text's lines, layouts and copies went with it into the heaps, which keep that memory
  // for good unless it is handed back: each visit to a long card would add its own.
  if (was_long) work_pool().start([] { platform::give_back_freed_memory(); });
}

void TextInput::show_part(QString whole, qsizetype from, qsizetype to) {
  if (taking_in_) {
    // The text given before is replaced before all of it was in.
    take_in_timer_.stop();
    taking_in_ = false;
    rest_ = QString();
    before_ = QString();
    whole_ = QString();
    plain_->document()->setUndoRedoEnabled(true);
  }
  const bool part = from > 0 || to < whole.size();
  const auto replace = [&] {
    quiet_ = true;
    whole_text_ = true;
    plain_->setPlainText(part ? whole.mid(from, to - from) : whole);
    whole_text_ = false;
    quiet_ = false;
  };
  // A whole new text is read afresh rather than followed as an edit.
  if (highlighter_ != nullptr) {
    highlighter_->replace_text(replace);
  } else {
    replace();
  }
  units_ = plain_->document()->characterCount() - 1;
  if (!part) return;
  taking_in_ = true;
  before_ = whole.left(from);
  rest_ = whole.mid(to);
  whole_ = std::move(whole);
  // Nothing the author does before the rest is in may be undone into a part of the text.
  plain_->document()->setUndoRedoEnabled(false);
  shown_revision_ = plain_->document()->revision();
  take_in_timer_.start(kFirstPaintWaitMs);
}

bool TextInput::lands_in_shown_part(const QEvent& event) const {
  if (!taking_in()) return false;
  // The edit stays clear of the shown part's first line while text is still to come before it,
  // and of its last line, where the rest goes on: its place in the part is then its place in the
  // whole text shifted by what comes before.
  const QTextCursor caret = plain_->textCursor();
  const QTextDocument* document = plain_->document();
  if (!rest_.isEmpty() && caret.selectionEnd() >= document->lastBlock().position()) return false;
  if (!before_.isEmpty() && caret.selectionStart() < document->firstBlock().length()) return false;
  if (event.type() == QEvent::InputMethod) return true;
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  // Typing only: a chord or a key that moves through the text may reach the part not in yet.
  if ((key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier) return false;
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    case Qt::Key_Backspace:
      return caret.hasSelection() || caret.position() > 0;
    default:
      break;
  }
  const QString typed = key.text();
  return !typed.isEmpty() && std::none_of(typed.begin(), typed.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

void TextInput::take_in_step() {
  if (!taking_in()) return;
  if (rest_.size() + before_.size() <= kTakeInUnits) {
    take_in_rest();
    return;
  }
  // What follows the part shown comes first: that is where the author reads on.
  const bool front = rest_.isEmpty();
  QString piece;
  if (front) {
    // The stretch just before the part shown, from the start of a line.
    const qsizetype want = before_.size() - kTakeInUnits;
    const qsizetype feed = before_.indexOf(QLatin1Char('\n'), want);
    qsizetype cut = feed >= 0 && feed + 1 < before_.size() - kTakeInUnits / 2 ? feed + 1 : want;
    if (before_.at(cut - 1).isHighSurrogate()) --cut;
    piece = before_.mid(cut);
    before_.truncate(cut);
  } else if (rest_.size() <= kTakeInUnits) {
    piece = std::exchange(rest_, QString());
  } else {
    const qsizetype feed = rest_.lastIndexOf(QLatin1Char('\n'), kTakeInUnits - 1);
    qsizetype cut = feed > kTakeInUnits / 2 ? feed + 1 : kTakeInUnits;
    if (rest_.at(cut - 1).isHighSurrogate()) --cut;
    piece = rest_.left(cut);
    rest_.remove(0, cut);
  }
  QTextDocument* document = plain_->document();
  const bool shown_whole = document->revision() == shown_revision_;
  put_taken_in(piece, front, false);
  // The whole text as given still answers the reads while the author has not typed.
  if (shown_whole) {
    shown_revision_ = document->revision();
  } else {
    whole_ = QString();
  }
  take_in_timer_.start(0);
}

void TextInput::take_in_rest() {
  if (!taking_in()) return;
  take_in_timer_.stop();
  taking_in_ = false;
  const QString rest = std::exchange(rest_, QString());
  const QString before = std::exchange(before_, QString());
  whole_ = QString();
  if (before.isEmpty()) {
    put_taken_in(rest, false, true);
  } else {
    if (!rest.isEmpty()) put_taken_in(rest, false, false);
    put_taken_in(before, true, true);
  }
  plain_->document()->setUndoRedoEnabled(true);
}

void TextInput::put_taken_in(const QString& more, bool front, bool last) {
  QTextDocument* document = plain_->document();
  // The caret and the view stay on the text the author had them on, which moves along by what
  // comes in before it.
  const int shift = front ? static_cast<int>(more.size()) : 0;
  QTextCursor kept = plain_->textCursor();
  const int anchor = kept.anchor() + shift;
  const int position = kept.position() + shift;
  QScrollBar* bar = plain_->verticalScrollBar();
  // The editor scrolls by lines: the view's first line is a line of a block at a place in the text.
  const QTextBlock top = document->findBlockByLineNumber(bar->value());
  const int top_at = top.position();
  const int into_top = bar->value() - top.firstLineNumber();
  const int value = bar->value();
  const auto put = [&] {
    quiet_ = true;
    whole_text_ = true;
    QTextCursor at(document);
    if (!front) at.movePosition(QTextCursor::End);
    at.insertText(more);
    whole_text_ = false;
    quiet_ = false;
  };
  // The whole text is read afresh once it is all in, as a text set whole is; until then the
  // colouring only follows it.
  if (highlighter_ == nullptr) {
    put();
  } else if (last) {
    highlighter_->replace_text(put);
  } else {
    highlighter_->take_arriving(put, front);
  }
  // What was given to set_text is in so far; no change was made to it.
  units_ = document->characterCount() - 1;
  const int vertical = front ? document->findBlock(top_at + shift).firstLineNumber() + into_top : value;
  if (front) bar->setValue(vertical);
  if (plain_->textCursor().anchor() != anchor || plain_->textCursor().position() != position) {
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    plain_->setTextCursor(kept);
  }
  bar->setValue(vertical);
  // The lines in view keep their colours as the whole text is read afresh.
  if (last && highlighter_ != nullptr) highlighter_->colour_in_view(plain_->cursorForPosition(QPoint(0, 0)).position());
}

void TextInput::replace_all_as_one_edit(std::string_view text) {
  take_in_rest();
  if (line_ != nullptr) {
    line_->selectAll();
    line_->insert(to_q(text));
    emit changed();
    return;
  }
  QTextCursor cursor(plain_->document());
  quiet_ = true;
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(to_q(text));
  cursor.endEditBlock();
  quiet_ = false;
  emit changed();
}

void TextInput::replace_end_as_one_edit(std::size_t from, std::string_view tail) {
  take_in_rest();
  const int at = static_cast<int>(utf8::char_to_utf16(text(), from));
  if (line_ != nullptr) {
    const int caret = std::min(line_->cursorPosition(), at);
    line_->setSelection(at, static_cast<int>(line_->text().size()) - at);
    line_->insert(to_q(tail));
    line_->setCursorPosition(caret);
    emit changed();
    return;
  }
  const int caret = std::min(plain_->textCursor().position(), at);
  QTextCursor cursor(plain_->document());
  quiet_ = true;
  cursor.beginEditBlock();
  cursor.setPosition(at);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.insertText(to_q(tail));
  cursor.endEditBlock();
  quiet_ = false;
  QTextCursor kept = plain_->textCursor();
  kept.setPosition(caret);
  plain_->setTextCursor(kept);
  emit changed();
}

void TextInput::move_caret_to_char(std::size_t chars) {
  place_caret_at_char(chars);
  if (line_ != nullptr) {
    line_->setFocus();
  } else {
    plain_->setFocus();
  }
}

void TextInput::place_caret_at_char(std::size_t chars) {
  // The start needs no copy of a long text to find.
  const int units = chars == 0 ? 0 : static_cast<int>(utf8::char_to_utf16(text(), chars));
  if (line_ != nullptr) {
    line_->setCursorPosition(units);
    return;
  }
  // A caret in the stretch shown waits for nothing. One beyond it shows the stretch around it
  // instead while the author has not touched the text (the whole text is at hand), and waits for
  // the rest of the text once they have.
  const qsizetype shown = plain_->document()->characterCount() - 1;
  if (taking_in() && (units < before_.size() || units > before_.size() + shown)) {
    if (!whole_.isNull() && plain_->document()->revision() == shown_revision_) {
      const auto [from, to] = stretch_around(whole_, units);
      show_part(whole_, from, to);
    } else {
      take_in_rest();
    }
  }
  QTextCursor cursor(plain_->document());
  cursor.setPosition(units - static_cast<int>(before_.size()));
  plain_->setTextCursor(cursor);  // a fresh cursor also resets the preferred column
  if (highlighter_ != nullptr) highlighter_->colour_in_view(plain_->cursorForPosition(QPoint(0, 0)).position());
}

std::size_t TextInput::caret_char() const {
  const int units = line_ != nullptr ? line_->cursorPosition()
                                      : plain_->textCursor().position() + static_cast<int>(before_.size());
  if (units == 0) return 0;
  return utf8::utf16_to_char(text(), static_cast<std::size_t>(units));
}

void TextInput::set_scroll_margin(int lines) {
  if (scroll_margin_ == lines) return;
  scroll_margin_ = lines;
  if (plain_ == nullptr) return;
  plain_->setCenterOnScroll(lines > 0);
  if (lines > 0) plain_->centerCursor();
}

void TextInput::set_context_menu(std::function<void(QMenu&)> fill) {
  if (auto* plain = dynamic_cast<PlainEditor*>(plain_)) plain->fill_menu = std::move(fill);
}

void TextInput::set_line_height(int pixels) {
  if (spaced_ != nullptr) spaced_->set_line_height(pixels);
}

std::optional<double> TextInput::first_line_top() const {
  if (auto* plain = dynamic_cast<PlainEditor*>(plain_)) return plain->first_line_top();
  return std::nullopt;
}

bool TextInput::composing() const {
  auto* plain = dynamic_cast<PlainEditor*>(plain_);
  return plain != nullptr && plain->preedit_shown;
}

std::string TextInput::selected_text() const {
  QString picked = line_ != nullptr ? line_->selectedText() : plain_->textCursor().selectedText();
  picked.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return picked.toStdString();
}

void TextInput::insert_at_caret(std::string_view text) {
  take_in_rest();
  if (line_ != nullptr) {
    line_->insert(to_q(text));
    return;
  }
  QTextCursor cursor = plain_->textCursor();
  insert_quietly(cursor, text);
  plain_->setTextCursor(cursor);
}

void TextInput::insert_at(std::size_t units, std::string_view text) {
  take_in_rest();
  if (line_ != nullptr) {
    const int caret = line_->cursorPosition();
    const int at = static_cast<int>(std::min<std::size_t>(units, static_cast<std::size_t>(line_->text().size())));
    const QString piece = to_q(text);
    line_->setCursorPosition(at);
    line_->insert(piece);
    line_->setCursorPosition(caret >= at ? caret + static_cast<int>(piece.size()) : caret);
    return;
  }
  QTextCursor cursor(plain_->document());
  cursor.setPosition(static_cast<int>(std::min<std::size_t>(units, static_cast<std::size_t>(plain_->document()->characterCount() - 1))));
  insert_quietly(cursor, text);
}

void TextInput::replace_range(std::size_t from, std::size_t to, std::string_view text) {
  take_in_rest();
  const QString piece = to_q(text);
  if (line_ != nullptr) {
    const auto length = static_cast<std::size_t>(line_->text().size());
    const int start = static_cast<int>(std::min(from, length));
    const int end = static_cast<int>(std::min(std::max(from, to), length));
    const int caret = line_->cursorPosition();
    line_->setSelection(start, end - start);
    line_->insert(piece);
    const int grown = static_cast<int>(piece.size()) - (end - start);
    line_->setCursorPosition(caret > end ? caret + grown : std::min(caret, static_cast<int>(line_->text().size())));
    return;
  }
  QTextDocument* doc = plain_->document();
  const auto length = static_cast<std::size_t>(doc->characterCount() - 1);
  const int start = static_cast<int>(std::min(from, length));
  const int end = static_cast<int>(std::min(std::max(from, to), length));
  const int caret = plain_->textCursor().position();
  const int vertical = plain_->verticalScrollBar()->value();
  const int horizontal = plain_->horizontalScrollBar()->value();
  QTextCursor cursor(doc);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  insert_quietly(cursor, text);
  if (caret >= start && caret <= end) {
    QTextCursor kept = plain_->textCursor();
    kept.setPosition(std::min(caret, doc->characterCount() - 1));
    plain_->setTextCursor(kept);
  }
  plain_->verticalScrollBar()->setValue(vertical);
  plain_->horizontalScrollBar()->setValue(horizontal);
}

void TextInput::insert_quietly(QTextCursor& cursor, std::string_view text) {
  quiet_ = true;
  cursor.beginEditBlock();
  cursor.insertText(to_q(text));
  cursor.endEditBlock();
  quiet_ = false;
}

void TextInput::set_placeholder(const QString& text) {
  if (line_ != nullptr) {
    line_->setPlaceholderText(text);
  } else {
    plain_->setPlaceholderText(text);
  }
}

void TextInput::hide_typed_text() {
  if (line_ == nullptr) return;
  line_->setEchoMode(QLineEdit::Password);
  // What the input holds is a secret: it is never dragged out of the field either.
  line_->setDragEnabled(false);
  // Dots sit closer than letters: a little room around them keeps the field easy to hit.
  ui::set_role(line_, "kit-secret-line");
}

void TextInput::set_line_bound(std::size_t bytes, std::function<void()> refused) {
  auto* plain = dynamic_cast<PlainEditor*>(plain_);
  if (plain == nullptr) return;
  plain->line_bound = bytes;
  plain->refused = std::move(refused);
}

QString TextInput::placeholder() const {
  return line_ != nullptr ? line_->placeholderText() : plain_->placeholderText();
}

QWidget* TextInput::editor_widget() const {
  return line_ != nullptr ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(plain_);
}

bool TextInput::eventFilter(QObject* watched, QEvent* event) {
  // The rest of a long text comes in a frame after the first paint of its first stretch.
  if (plain_ != nullptr && watched == plain_->viewport() && event->type() == QEvent::Paint && taking_in()) {
    take_in_timer_.start(kAfterFirstPaintMs);
  }
  if (watched == editor_widget()) {
    if (event->type() == QEvent::FocusOut) {
      emit blurred();
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        emit enter_pressed(mods != Qt::NoModifier);
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessomar_desktop
