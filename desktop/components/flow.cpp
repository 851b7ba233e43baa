#include "desktop/components/flow.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "desktop/components/elided.h"
#include "desktop/components/tooltip.h"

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

FitRow::FitRow(QWidget* parent, int gap) : QLayout(parent), gap_(gap) { setContentsMargins(0, 0, 0, 0); }

FitRow::~FitRow() {
  for (const Item& i : items_) delete i.item;
}

void FitRow::add(QWidget* w, bool spread, int gap) {
  addChildWidget(w);
  items_.push_back({new QWidgetItem(w), spread, gap < 0 ? gap_ : gap});
  invalidate();
}

void FitRow::give_way(const std::vector<std::pair<QWidget*, Step>>& steps) {
  steps_.clear();
  for (const auto& [w, step] : steps) {
    const auto at = std::find_if(items_.begin(), items_.end(), [w](const Item& i) { return i.item->widget() == w; });
    Q_ASSERT(at != items_.end());
    steps_.emplace_back(static_cast<std::size_t>(at - items_.begin()), step);
    if (step != Step::shorten) continue;
    auto* label = qobject_cast<ElidedLabel*>(w);
    Q_ASSERT(label != nullptr);
    text_tooltip(label, [label] { return label->text() == label->full_text() ? QString() : label->full_text(); });
  }
  invalidate();
}

void FitRow::want(QWidget* w, bool wanted) {
  for (Item& i : items_) {
    if (i.item->widget() != w || i.wanted == wanted) continue;
    i.wanted = wanted;
    // Shown again only once the row has measured that it fits.
    if (!wanted) w->hide();
    invalidate();
  }
}

void FitRow::addItem(QLayoutItem* item) { items_.push_back({item, false, gap_}); }

QLayoutItem* FitRow::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[index].item;
  items_.erase(items_.begin() + index);
  return item;
}

namespace {

// An item's width at ease, and the least it may be given: its style's font and padding are
// measured even while it is hidden.
int natural_width(const QLayoutItem* item) {
  const QWidget* w = item->widget();
  if (w == nullptr) return item->sizeHint().width();
  w->ensurePolished();
  return std::clamp(w->sizeHint().width(), w->minimumWidth(), std::max(w->minimumWidth(), w->maximumWidth()));
}

}  // namespace

std::vector<int> FitRow::widths_in(int room) const {
  std::vector<int> widths;
  for (const Item& i : items_) widths.push_back(i.wanted ? natural_width(i.item) : 0);
  const auto excess = [&] {
    int need = 0;
    bool first = true;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (widths[i] == 0) continue;
      need += widths[i] + (first ? 0 : items_[i].gap);
      first = false;
    }
    return need - room;
  };
  for (const auto& [i, step] : steps_) {
    const int over = excess();
    if (over <= 0) return widths;
    if (widths[i] == 0) continue;
    if (step == Step::leave_out) {
      widths[i] = 0;
    } else {
      // Never narrower than what the label keeps in sight, and never to nothing.
      const int least = std::min(widths[i], std::max(1, items_[i].item->widget()->minimumSizeHint().width()));
      widths[i] = std::max(least, widths[i] - over);
    }
  }
  for (std::size_t i = items_.size(); i-- > 0 && excess() > 0;) widths[i] = 0;
  return widths;
}

void FitRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // Showing a widget lays out its parents again before the call returns, and with them this row,
  // maybe at a new width; a widget hidden meanwhile was left half shown. The row is placed again
  // once the widgets it shows are shown.
  if (placing_) {
    again_ = true;
    return;
  }
  placing_ = true;
  // A placing or two settles it; a parent that answered every placing with another width would
  // otherwise hold the window's thread here.
  for (int pass = 0; pass < 3; ++pass) {
    again_ = false;
    place(geometry());
    if (!again_) break;
  }
  placing_ = false;
}

void FitRow::place(const QRect& rect) {
  const QRect line = rect.marginsRemoved(contentsMargins());
  const std::vector<int> widths = widths_in(line.width());
  int used = 0;
  int spreads = 0;
  bool first = true;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (widths[i] == 0) continue;
    used += widths[i] + (first ? 0 : items_[i].gap);
    spreads += !first && items_[i].spread ? 1 : 0;
    first = false;
  }
  const int free = std::max(0, line.width() - used);
  int x = line.x();
  int spread_seen = 0;
  first = true;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (widths[i] == 0) continue;
    if (!first) {
      x += items_[i].gap;
      if (items_[i].spread) {
        // The share of the free width before this item; the last takes what division leaves.
        ++spread_seen;
        x += spread_seen == spreads ? free - free / spreads * (spreads - 1) : free / spreads;
      }
    }
    first = false;
    const QWidget* w = items_[i].item->widget();
    const int height = std::min(line.height(), w != nullptr ? w->sizeHint().height() : items_[i].item->sizeHint().height());
    items_[i].item->setGeometry(QRect(x, line.y() + (line.height() - height) / 2, widths[i], height));
    x += widths[i];
  }
  for (const bool show : {false, true}) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      QWidget* w = items_[i].item->widget();
      if (w != nullptr && (widths[i] > 0) == show && w->isHidden() == show) w->setVisible(show);
    }
  }
}

QSize FitRow::sizeHint() const {
  int width = 0;
  int height = 0;
  bool first = true;
  for (const Item& i : items_) {
    if (!i.wanted) continue;
    width += natural_width(i.item) + (first ? 0 : i.gap);
    height = std::max(height, i.item->widget() != nullptr ? i.item->widget()->sizeHint().height() : i.item->sizeHint().height());
    first = false;
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FitRow::minimumSize() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), sizeHint().height()};
}

QVBoxLayout* column_in(QWidget* owner, int gap) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  return column;
}

}  // namespace tessomar_desktop::ui
