#pragma once
// The payload of a card dragged from a tree row or a wall tile, and where a drop over a tree row
// lands. Every drop target (tree rows, the project row, wall tiles) reads the payload through
// `dragged_node`; a drag from anywhere else carries none.

#include <QByteArray>
#include <QString>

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

// Where a drop at `y` pixels below the top of a row `height` pixels high lands: a folder row
// takes its top quarter as before, its bottom quarter as after and the rest as into; a card row
// splits at its middle. A row without height lands before.
DropSpot drop_spot_at(double y, double height, bool folder);

}  // namespace tessomar_desktop
