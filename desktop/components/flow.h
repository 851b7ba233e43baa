#pragma once
// The kit's layouts: a row of fixed-size items that wraps onto further rows when the width runs
// out, a row of two groups pushed to its ends that wraps the second under the first, a bar of one
// line that shortens and leaves out its items rather than run past its end, and a plain column.

#include <QLayout>
#include <QList>

#include <utility>
#include <vector>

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

// A bar of one line, such as a status line, whose items never run past its end nor over each
// other. While all fit at their natural widths they do; otherwise they give way step by step in the
// order the bar gives, until they fit: a label shortens, ending in "…" (down to what it keeps in
// sight, its whole text in its tooltip), or an item is left out. The row shows and hides its items
// itself: a caller says which it wants shown with `want`.
class FitRow : public QLayout {
 public:
  FitRow(QWidget* parent, int gap);
  ~FitRow() override;
  // Items that spread share the row's free width before them, so the groups they start stand
  // apart; the others follow the item before them `gap` px away (the row's gap when negative).
  void add(QWidget* w, bool spread, int gap = -1);
  enum class Step { shorten, leave_out };
  // The order the items give way in. Only an ElidedLabel shortens. What still does not fit after
  // the last step is left out from the end.
  void give_way(const std::vector<std::pair<QWidget*, Step>>& steps);
  void want(QWidget* w, bool wanted);
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return index >= 0 && index < count() ? items_[index].item : nullptr; }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  // Any width down to none: the row leaves out what it has no room for.
  QSize minimumSize() const override;

 private:
  struct Item {
    QLayoutItem* item;
    bool spread = false;
    int gap = 0;
    bool wanted = true;
  };
  // The widths the items get in `room`; 0 for those left out.
  std::vector<int> widths_in(int room) const;
  std::vector<Item> items_;
  std::vector<std::pair<std::size_t, Step>> steps_;
  void place(const QRect& rect);
  int gap_;
  bool placing_ = false;
  bool again_ = false;
};

}  // namespace tessomar_desktop::ui
