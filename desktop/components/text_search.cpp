#include "desktop/components/text_search.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "desktop/components/click_label.h"
#include "desktop/components/text.h"

namespace tessomar_desktop::ui {

namespace {

bool is_enter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The field's frame and inner padding, above and below its text.
constexpr int kFieldFrame = 4;

}  // namespace

TextSearchBar::TextSearchBar(QWidget* parent, QPlainTextEdit* editor)
    : QWidget(parent), editor_(editor), field_(new QLineEdit(this)), count_(new QLabel(this)),
      close_(new ClickLabel(this, "text-search-close")) {
  setObjectName("text-search");
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(28, 6, 28, 6);
  row->setSpacing(8);
  field_->setObjectName("text-search-input");
  count_->setObjectName("text-search-count");
  count_->setTextFormat(Qt::PlainText);
  close_->setText(QStringLiteral("×"));
  close_->setFixedSize(22, 22);
  close_->setAlignment(Qt::AlignCenter);
  close_->setCursor(Qt::PointingHandCursor);
  close_->on_click([this] { close_bar(); });
  row->addWidget(field_, 1);
  row->addWidget(count_);
  row->addWidget(close_);
  connect(field_, &QLineEdit::textEdited, this, [this] { find_from_caret(); });
  field_->installEventFilter(this);
  hide();
}

void TextSearchBar::open(const QString& query) {
  if (!query.isEmpty()) field_->setText(query);
  if (!isVisible()) opened_at_ = editor_->textCursor();
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
  show_count();
}

void TextSearchBar::close_bar() {
  hide();
  // The author goes back to the caret they left, with nothing selected: a match left selected would
  // be replaced by the next key typed.
  if (!opened_at_.isNull()) {
    QTextCursor back = opened_at_;
    back.clearSelection();
    editor_->setTextCursor(back);
  }
  editor_->setFocus(Qt::OtherFocusReason);
}

void TextSearchBar::find_from_caret() {
  QTextCursor from = editor_->textCursor();
  from.setPosition(from.selectionStart());
  editor_->setTextCursor(from);
  if (!field_->text().isEmpty() && !editor_->find(field_->text())) {
    editor_->moveCursor(QTextCursor::Start);
    // Found nowhere: the caret stays where the search began, not at the start of the card.
    if (!editor_->find(field_->text())) editor_->setTextCursor(from);
  }
  show_count();
}

void TextSearchBar::step(bool forward) {
  const QString query = field_->text();
  if (query.isEmpty()) return;
  const QTextDocument::FindFlags flags = forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
  if (!editor_->find(query, flags)) {
    const QTextCursor keep = editor_->textCursor();
    editor_->moveCursor(forward ? QTextCursor::Start : QTextCursor::End);
    if (!editor_->find(query, flags)) editor_->setTextCursor(keep);
  }
  show_count();
}

void TextSearchBar::show_count() {
  const QString query = field_->text();
  if (query.isEmpty()) {
    count_->clear();
    return;
  }
  const QString text = editor_->document()->toRawText();
  const QTextCursor at = editor_->textCursor();
  qsizetype total = 0;
  qsizetype current = 0;
  for (qsizetype i = text.indexOf(query, 0, Qt::CaseInsensitive); i >= 0;
       i = text.indexOf(query, i + query.size(), Qt::CaseInsensitive)) {
    ++total;
    if (at.hasSelection() && at.selectionStart() == i) current = total;
  }
  count_->setText(total == 0 ? trq("editor.search_none") : QString("%1 / %2").arg(current).arg(total));
}

void TextSearchBar::render() {
  field_->setPlaceholderText(trq("editor.search_placeholder"));
  // The field's own height comes from its font's metrics, which a Chinese glyph drawn by a fallback
  // font can pass: 的 lost its top. It is made as tall as the tallest of its scripts' glyphs.
  const QFontMetrics metrics = field_->fontMetrics();
  const int glyphs = std::max(metrics.height(), metrics.boundingRect(QStringLiteral("的國Ág")).height());
  const QMargins text = field_->textMargins();
  const int tall = glyphs + text.top() + text.bottom() + 2 * kFieldFrame;
  if (field_->minimumHeight() != tall) field_->setMinimumHeight(tall);
  if (isVisible()) show_count();
}

bool TextSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool mine = key->key() == Qt::Key_Escape || is_enter(key->key());
    if (!mine) return QWidget::eventFilter(watched, event);
    // Claimed before any shortcut: Escape closes this bar, not what lies behind it.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      close_bar();
    } else {
      step(!(key->modifiers() & Qt::ShiftModifier));
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessomar_desktop::ui
