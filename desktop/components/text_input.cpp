#include "desktop/components/text_input.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/utf8.h"

namespace tessomar_desktop {

namespace utf8 = tessomar_common::utf8;

namespace {

QString to_q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TextInput::TextInput(Mode mode, QWidget* parent, int min_rows, int max_rows)
    : QWidget(parent), mode_(mode), min_rows_(min_rows), max_rows_(max_rows) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (mode == Mode::single_line) {
    line_ = new QLineEdit(this);
    layout->addWidget(line_);
    connect(line_, &QLineEdit::textEdited, this, [this] { emit changed(); });
    line_->installEventFilter(this);
    setFocusProxy(line_);
    return;
  }
  plain_ = new QPlainTextEdit(this);
  plain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  plain_->setTabChangesFocus(mode != Mode::code_editor);
  layout->addWidget(plain_);
  connect(plain_->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!quiet_) emit changed();
  });
  plain_->installEventFilter(this);
  setFocusProxy(plain_);
}

std::string TextInput::text() const { return raw_text().toStdString(); }

QString TextInput::raw_text() const {
  if (line_ != nullptr) return line_->text();
  // toPlainText() folds U+00A0 into a space; the raw text keeps every character and only marks
  // block boundaries with U+2029, which are the line feeds the author typed.
  QString raw = plain_->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return raw;
}

void TextInput::set_text(std::string_view text) {
  if (line_ != nullptr) {
    line_->setText(to_q(text));  // setText raises textChanged, not textEdited.
    return;
  }
  quiet_ = true;
  plain_->setPlainText(to_q(text));
  quiet_ = false;
}

void TextInput::replace_all_as_one_edit(std::string_view text) {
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

void TextInput::move_caret_to_char(std::size_t chars) {
  std::string current = text();
  int units = static_cast<int>(utf8::char_to_utf16(current, chars));
  if (line_ != nullptr) {
    line_->setCursorPosition(units);
    line_->setFocus();
    return;
  }
  QTextCursor cursor(plain_->document());
  cursor.setPosition(units);
  plain_->setTextCursor(cursor);  // a fresh cursor also resets the preferred column
  plain_->setFocus();
}

std::size_t TextInput::caret_char() const {
  std::string current = text();
  int units = line_ != nullptr ? line_->cursorPosition() : plain_->textCursor().position();
  return utf8::utf16_to_char(current, static_cast<std::size_t>(units));
}

void TextInput::set_scroll_margin(int lines) { scroll_margin_ = lines; }

void TextInput::set_placeholder(const QString& text) {
  if (line_ != nullptr) {
    line_->setPlaceholderText(text);
  } else {
    plain_->setPlaceholderText(text);
  }
}

QString TextInput::placeholder() const {
  return line_ != nullptr ? line_->placeholderText() : plain_->placeholderText();
}

QWidget* TextInput::editor_widget() const {
  return line_ != nullptr ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(plain_);
}

bool TextInput::eventFilter(QObject* watched, QEvent* event) {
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
