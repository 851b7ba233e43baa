// The card drag payload and the drop spot over a tree row.

#include "desktop/cards/drag_node.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>

#include <algorithm>
#include <cmath>

#include "desktop/components/menu_trigger.h"

namespace tessomar_desktop {

QMimeData* drag_payload(const DragNode& node) {
  auto* data = new QMimeData;
  data->setData(kDragNodeMime, QByteArray::fromStdString(node.id));
  return data;
}

QDrag* node_drag(QObject* source, const DragNode& node, const QString& title) {
  ui::DragGhost ghost(title);
  ghost.adjustSize();
  auto* drag = new QDrag(source);
  drag->setMimeData(drag_payload(node));
  drag->setPixmap(ghost.grab());
  // A negative hot spot lies outside the picture, so the ghost's top-left corner hangs 12 pixels
  // right of and below the pointer and does not cover the point aimed at.
  drag->setHotSpot(QPoint(-12, -12));
  return drag;
}

void run_node_drag(QDrag* drag) {
  if (drag_runner) {
    if (std::optional<DragNode> node = dragged_node(drag->mimeData())) drag_runner(*node);
    // `exec` is not called on this path, so the drag is freed here, and its payload with it.
    drag->deleteLater();
    return;
  }
  drag->exec(Qt::MoveAction);
}

bool selects(Qt::KeyboardModifiers mods) { return (mods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0; }

namespace {

bool past_drag_distance(const NodePress& press, QPoint global) {
  // Manhattan length adds both axes: with a drag distance of 10, a move of 6 across and 4 down is
  // already past it.
  return (global - press.global).manhattanLength() >= QApplication::startDragDistance();
}

}  // namespace

bool starts_drag(const NodePress& press, QPoint global, Qt::KeyboardModifiers now) {
  return past_drag_distance(press, global) && !selects(press.mods) && !selects(now);
}

bool ends_click(const NodePress& press, QPoint global, Qt::KeyboardModifiers now) {
  // The exact opposite of `starts_drag`: for the same arguments one of the two holds, never both.
  return !past_drag_distance(press, global) || selects(press.mods) || selects(now);
}

std::optional<DragNode> dragged_node(const QMimeData* data) {
  if (!data || !data->hasFormat(kDragNodeMime)) return std::nullopt;
  std::string id = data->data(kDragNodeMime).toStdString();
  if (id.empty()) return std::nullopt;
  return DragNode{std::move(id)};
}

DropSpot drop_spot_at(double y, double height, bool folder) {
  // Written as a negation so that a NaN height ends here too; `clamp` would let NaN through.
  if (!(height > 0)) return DropSpot::before;
  const double f = std::clamp(y / height, 0.0, 1.0);
  if (!std::isfinite(f)) return DropSpot::before;
  if (!folder) return f < 0.5 ? DropSpot::before : DropSpot::after;
  // In a folder row 40 pixels high, 9 gives before, 10 to 30 give into and 31 gives after.
  if (f < 0.25) return DropSpot::before;
  return f > 0.75 ? DropSpot::after : DropSpot::into;
}

}  // namespace tessomar_desktop
