#pragma once
// The one pending undo offer, shown with the toast that made it and gone with that toast.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessomar_desktop {

// A card moved in the tree: where it came from.
struct MoveUndo {
  std::string card_id;
  // The folder it was in; absent for the top level.
  std::optional<std::string> former_parent;
  // The sibling directly before it there; absent when it was the first child.
  std::optional<std::string> former_anchor;
};

// The children of a folder reordered: their order before.
struct OrderUndo {
  std::vector<std::string> former_order;
  // The folder; absent for the top level.
  std::optional<std::string> parent;
};

// A card moved to the card trash; the entry to bring back is `CardsState::last_trashed`.
struct DeletionUndo {};

using UndoKind = std::variant<DeletionUndo, MoveUndo, OrderUndo>;

}  // namespace tessomar_desktop
