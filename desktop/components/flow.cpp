#include "desktop/components/flow.h"

#include <QVBoxLayout>
#include <QWidget>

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

QVBoxLayout* column_in(QWidget* owner, int gap) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  return column;
}

}  // namespace tessomar_desktop::ui
