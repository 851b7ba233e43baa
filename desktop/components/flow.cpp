#include "desktop/components/flow.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tessomar_desktop::ui {

FlowLayout::FlowLayout(QWidget* parent, int gap) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() { clear(); }

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

void FlowLayout::clear() {
  width_ = 0;
  while (QLayoutItem* item = takeAt(0)) {
    // A click handler inside the item may still be running: the widget leaves at once and is
    // deleted once control is back in the event loop. It is hidden first: the toolkit queues a
    // show of every widget added to a shown layout, and that show, landing after the widget left
    // its parent, would open it as a window of its own that takes the keyboard from the window.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
  if (rect.width() != width_) {
    width_ = rect.width();
    // The rows the items take at this width set the height the enclosing layouts must give; they
    // are asked again once this placement is over.
    QMetaObject::invokeMethod(this, [this] { invalidate(); }, Qt::QueuedConnection);
  }
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  if (width_ > 0) size.setHeight(std::max(size.height(), heightForWidth(width_)));
  return size;
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
  int x = rect.x();
  int y = rect.y();
  int row_height = 0;
  for (QLayoutItem* item : items_) {
    QSize hint = item->sizeHint();
    // An item wider than the row takes the row's width (a wrapping one wraps to it) rather than
    // running past the edge.
    if (rect.width() > 0) hint.setWidth(std::min(hint.width(), std::max(rect.width(), item->minimumSize().width())));
    if (item->hasHeightForWidth()) hint.setHeight(item->heightForWidth(hint.width()));
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      x = rect.x();
      y += row_height + gap_;
      row_height = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + gap_;
    row_height = std::max(row_height, hint.height());
  }
  return y + row_height - rect.y();
}

EndsRow::EndsRow(QWidget* parent, QWidget* start, QWidget* end, int gap) : QLayout(parent), gap_(gap) {
  setContentsMargins(0, 0, 0, 0);
  addWidget(start);
  addWidget(end);
}

EndsRow::~EndsRow() { qDeleteAll(items_); }

void EndsRow::set_grow(int wanted) {
  if (wanted == grow_) return;
  grow_ = wanted;
  invalidate();
}

void EndsRow::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* EndsRow::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QSize EndsRow::hint_of(int index) const {
  if (index >= items_.size() || items_[index]->isEmpty()) return {0, 0};
  const QSize hint = items_[index]->sizeHint();
  return index == 0 && grow_ > 0 ? QSize(std::max(hint.width(), grow_), hint.height()) : hint;
}

bool EndsRow::one_line(int width) const {
  const QSize start = hint_of(0);
  const QSize end = hint_of(1);
  if (start.isEmpty() || end.isEmpty()) return true;
  return start.width() + gap_ + end.width() <= width;
}

int EndsRow::heightForWidth(int width) const {
  const QSize start = hint_of(0);
  const QSize end = hint_of(1);
  if (one_line(width)) return std::max(start.height(), end.height());
  return start.height() + gap_ + end.height();
}

QSize EndsRow::sizeHint() const {
  const QSize start = hint_of(0);
  const QSize end = hint_of(1);
  const int gap = start.isEmpty() || end.isEmpty() ? 0 : gap_;
  return {start.width() + gap + end.width(), std::max(start.height(), end.height())};
}

QSize EndsRow::minimumSize() const {
  // Wrapped, the row needs only its wider group; the height follows the width it is given.
  const QSize start = hint_of(0);
  const QSize end = hint_of(1);
  const int width = std::max(items_.size() > 0 && !items_[0]->isEmpty() ? items_[0]->minimumSize().width() : 0, end.width());
  return {width, std::max(start.height(), end.height())};
}

void EndsRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QSize start = hint_of(0);
  const QSize end = hint_of(1);
  const bool one = one_line(rect.width());
  // Growing, the first group takes the line's free width; otherwise its own, cut to the line.
  int start_width = std::min(start.width(), rect.width());
  if (grow_ > 0) start_width = one && !end.isEmpty() ? rect.width() - gap_ - end.width() : rect.width();
  const int line = one ? std::max(start.height(), end.height()) : start.height();
  if (!items_.isEmpty() && !items_[0]->isEmpty()) {
    items_[0]->setGeometry(QRect(rect.x(), rect.y() + (line - start.height()) / 2, start_width, start.height()));
  }
  if (items_.size() > 1 && !items_[1]->isEmpty()) {
    const int top = one ? rect.y() + (line - end.height()) / 2 : rect.y() + start.height() + gap_;
    items_[1]->setGeometry(QRect(rect.right() + 1 - end.width(), top, end.width(), end.height()));
  }
}

QVBoxLayout* column_in(QWidget* owner, int gap) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  return column;
}

}  // namespace tessomar_desktop::ui
