#pragma once
// The payload of a card dragged from a tree row or a wall tile, and where a drop over a tree row
// lands. Every drop target (tree rows, the project row, wall tiles) reads the payload through
// `dragged_node`; a drag from anywhere else carries none.

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "desktop/cards/cards_state.h"

class QDrag;
class QMimeData;
class QObject;

namespace tessomar_desktop {

struct DragNode {
  std::string id;
};

// The private type the payload travels under, so no other program's drop is taken for a card.
inline const QString kDragNodeMime = QStringLiteral("application/x-tessomar-node");

// A new payload object for a drag of `node`; the drag takes ownership.
QMimeData* drag_payload(const DragNode& node);
// A drag of `node` from `source`, its payload under a ghost of its `title` held by the pointer's
// corner; the caller runs it.
QDrag* node_drag(QObject* source, const DragNode& node, const QString& title);
// The node a drag carries; none for a drag that is not a card's.
std::optional<DragNode> dragged_node(const QMimeData* data);

// Runs a drag made by `node_drag` to its end; tests put `drag_runner` in its place.
void run_node_drag(QDrag* drag);
// Replaces the running of every node drag (with the node dragged); empty runs them for real.
inline std::function<void(const DragNode&)> drag_runner;

// A left press on a tree row or a wall tile. The list keeps it, not the pooled widget under the
// pointer: a pass may hand that widget to another card, or hide it, before the release comes, and
// a tooltip may come and go meanwhile; the press still means the card it fell on.
struct NodePress {
  std::string id;
  QPoint global;
  Qt::KeyboardModifiers mods;
};
// Ctrl or Shift: the press changes the selection, and never starts a drag.
bool selects(Qt::KeyboardModifiers mods);
// A move with the button held starts a drag: past the platform's drag distance, no selection
// modifier held at the press or now.
bool starts_drag(const NodePress& press, QPoint global, Qt::KeyboardModifiers now);
// A release ends a click on the pressed card: within the drag distance, or with a selection
// modifier wherever (that press never dragged).
bool ends_click(const NodePress& press, QPoint global, Qt::KeyboardModifiers now);

// Where a drop at `y` pixels below the top of a row `height` pixels high lands: a folder row
// takes its top quarter as before, its bottom quarter as after and the rest as into; a card row
// splits at its middle. A row without height lands before.
DropSpot drop_spot_at(double y, double height, bool folder);

}  // namespace tessomar_desktop
