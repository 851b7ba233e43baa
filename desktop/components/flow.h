#pragma once
// The kit's layouts: a row of fixed-size items that wraps onto further rows when the width runs
// out, a row of two groups pushed to its ends that wraps the second under the first, and a plain
// column.

#include <QLayout>
#include <QList>

class QVBoxLayout;

namespace tessomar_desktop::ui {

// A column laid on `owner`, without margins, its items `gap` px apart.
QVBoxLayout* column_in(QWidget* owner, int gap);

class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int gap);
  ~FlowLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  // Takes every item out and deletes it with its widget.
  void clear();

 private:
  int arrange(const QRect& rect, bool place) const;
  QList<QLayoutItem*> items_;
  int gap_;
  // The width of the last placement; the minimum height is what the items need at that width.
  int width_ = 0;
};

// Two groups on one row, the first at the start and the second at the end, `gap` px apart and
// centred on each other. When both do not fit at their natural widths the second group moves to
// a line of its own under the first, still at the end, so neither is squashed. The second group
// keeps its natural width; the first takes what is left. Set to grow, the first group asks for
// `wanted` px and takes all the free width of its line.
class EndsRow : public QLayout {
 public:
  EndsRow(QWidget* parent, QWidget* start, QWidget* end, int gap);
  ~EndsRow() override;
  // 0 stops the growing.
  void set_grow(int wanted);
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

 private:
  // Whether both groups fit side by side in `width`.
  bool one_line(int width) const;
  QSize hint_of(int index) const;
  QList<QLayoutItem*> items_;
  int gap_;
  int grow_ = 0;
};

}  // namespace tessomar_desktop::ui
