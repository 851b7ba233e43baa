/*
 * Draws a menu over its parent and turns presses, releases and keys into calls of its caller's
 * handlers. `render` rebuilds the rows and keeps `rows_` and `picks_` in step, so one index names
 * a row's widget, its handler and, through `lit_`, the row the keys are on. Pointer events come in
 * through `eventFilter`, keys through `keyPressEvent`, and both end in `pick`. The menu starts
 * hidden and `render` does not show it: its owner sizes and shows it.
 */
#include "desktop/components/popup_menu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/components/colours.h"
#include "desktop/components/elided.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/look/assets.h"

namespace tessomar_desktop {

// The scrim is created before the box, so the box stacks above it and takes the presses inside its
// own area.
PopupMenu::PopupMenu(QWidget* parent, const QString& name, float width, std::function<void()> close)
    : QWidget(parent), scrim_(new QWidget(this)), box_(new QFrame(this)), width_(width), close_(std::move(close)) {
  setObjectName(name + "-layer");
  scrim_->setObjectName(name + "-scrim");
  box_->setObjectName(name + "-menu");
  ui::set_role(box_, "menu-box");
  scrim_->installEventFilter(this);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(0);
  ui::large_shadow(box_);
  // Its scrim covers the window: keys are the menu's while it shows.
  ui::mark_modal(this);
  hide();
}

// Watches the scrim and the rows alike: the scrim acts on a press, a row on the release. A row is
// told by its "menu_row" property; an object without one gives an invalid variant and falls
// through.
bool PopupMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (close_) close_();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QVariant index = watched->property("menu_row");
    if (index.isValid()) {
      pick(index.toULongLong());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PopupMenu::set_ids(const QString& scrim, const QString& box) {
  scrim_->setObjectName(scrim);
  box_->setObjectName(box);
}

void PopupMenu::pick(std::size_t index) {
  // An index past the rows is ignored.
  if (index >= picks_.size()) return;
  // The choice may close this menu and redraw; keep the handler alive while it runs.
  std::function<void()> run = picks_[index];
  if (run) run();
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
  // Accepted before anything else, so even a key the menu has no use for does not travel on to the
  // parent.
  event->accept();
  // Also keeps the remainders below from dividing by zero.
  if (picks_.empty()) return;
  switch (event->key()) {
    case Qt::Key_Down:
      lit_ = (lit_ + 1) % picks_.size();
      light_row();
      return;
    case Qt::Key_Up:
      // The size is added before the 1 is taken off because `lit_` is unsigned: from row 0 of 3,
      // (0 + 3 - 1) % 3 gives row 2.
      lit_ = (lit_ + picks_.size() - 1) % picks_.size();
      light_row();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      pick(lit_);
      return;
    default:
      return;
  }
}

void PopupMenu::hideEvent(QHideEvent* event) {
  // `render` only clamps the lit row, so a redraw while the menu is up keeps it; hiding is what
  // sends it back to the first.
  lit_ = 0;
  QWidget::hideEvent(event);
}

void PopupMenu::light_row() {
  for (std::size_t i = 0; i < rows_.size(); ++i) ui::set_role(rows_[i], i == lit_ ? "menu-row-lit" : "menu-row");
}

void PopupMenu::render(const std::vector<MenuRow>& rows, float ax, float ay, const Palette& pal) {
  // The scrim and the placing below use the menu's present size, so the menu must have its size
  // before this call.
  scrim_->setGeometry(rect());
  auto* column = static_cast<QVBoxLayout*>(box_->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Both go with the deleted widgets: `rows_` holds plain pointers that would otherwise dangle.
  picks_.clear();
  rows_.clear();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    auto* row = new QWidget(box_);
    row->setObjectName("mi-" + r.label);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setAttribute(Qt::WA_Hover);
    row->setCursor(Qt::PointingHandCursor);
    // Read back by `eventFilter` to find the row's handler in `picks_`.
    row->setProperty("menu_row", QVariant::fromValue<qulonglong>(i));
    row->installEventFilter(this);
    ui::set_role(row, "menu-row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(9);
    const Rgba& tone = r.danger ? pal.danger : pal.ink;
    // The check mark wins over a glyph and, below, over an icon; an icon's pixmap takes the place
    // of the text set here.
    auto* mark = new QLabel(r.current ? QStringLiteral("✓") : r.glyph.isEmpty() ? QStringLiteral(" ") : r.glyph, row);
    mark->setTextFormat(Qt::PlainText);
    mark->setFixedWidth(16);
    mark->setAlignment(Qt::AlignCenter);
    ui::set_role(mark, r.danger ? "menu-mark-danger" : "menu-mark");
    if (!r.current && r.icon != nullptr) mark->setPixmap(icon_pixmap(r.icon, ui::qcolor(tone), 13));
    // The mark and the label let the pointer through, so the release reaches the row, which
    // carries the index and the filter.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shortened in its own font to the room its row leaves it, so a long entry ends in "…" rather
    // than being cut at the box's edge.
    auto* label = new ui::ElidedLabel(row);
    label->set_full_text(r.label);
    ui::set_role(label, r.danger ? "menu-label-danger" : "menu-label");
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(mark);
    line->addWidget(label, 1);
    column->addWidget(row);
    // A row added while the menu is already up shows with it at once, not a turn of the loop later.
    row->show();
    picks_.push_back(r.pick);
    rows_.push_back(row);
  }
  // A redraw may bring fewer rows: lit row 4 of a menu now 2 rows long becomes row 1.
  lit_ = std::min(lit_, rows_.empty() ? 0 : rows_.size() - 1);
  light_row();
  // As wide as its widest row asks in the window's language, at least its own width: a label is
  // shortened only where the window itself is too narrow for it.
  box_->ensurePolished();
  const QMargins around = column->contentsMargins();
  int widest = static_cast<int>(width_);
  for (QWidget* row : rows_) {
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    auto* mark = static_cast<QLabel*>(line->itemAt(0)->widget());
    auto* label = static_cast<ui::ElidedLabel*>(line->itemAt(1)->widget());
    // Polishing applies the role's font first, so the size hint is measured with the font the
    // label is drawn in.
    row->ensurePolished();
    label->ensurePolished();
    const QMargins inside = line->contentsMargins();
    // A label asking for 100 px makes a row of 10 + 16 + 9 + 100 + 10 = 145 px; the box's margins
    // and frame come on top.
    const int row_width = inside.left() + mark->width() + line->spacing() + label->sizeHint().width() + inside.right();
    widest = std::max(widest, row_width + around.left() + around.right() + box_->width() - box_->contentsRect().width());
  }
  const float vw = static_cast<float>(width());
  const float vh = static_cast<float>(height());
  // At least 16 px narrower than the window, even when that is less than the menu's own width.
  const float box_width = std::max(std::min(static_cast<float>(widest), vw - 16), std::min(width_, vw - 16));
  // Placed by the estimated height, 115 px for three rows, not by the measured one.
  const MenuPlace at = menu_place(ax, ay, box_width, menu_height(rows.size()), vw, vh);
  // In a very low window the limit stays at 120 px.
  box_->setMaximumHeight(static_cast<int>(std::max(vh - 16, 120.0f)));
  box_->setFixedWidth(static_cast<int>(box_width));
  box_->adjustSize();
  box_->move(static_cast<int>(at.left), static_cast<int>(at.top));
  box_->raise();
  box_->setVisible(!rows.empty());
}

}  // namespace tessomar_desktop
