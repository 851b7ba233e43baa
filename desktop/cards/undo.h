#pragma once
// What the undo offer of a tree move, a sort or a split puts back, and the undo of each kind of
// offer the card operations make (a deletion, a move, a sort). Each undo works on the open project; with
// none open it drops what it kept for the offer, without a toast.

#include <optional>
#include <string>
#include <vector>

namespace tessomar_desktop {

class App;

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

// A card split into a folder of its pieces: that folder, and the card's entry in the card trash.
struct SplitUndo {
  std::string folder_id;
  std::string card_entry;
};

// Puts the card back after the sibling it followed, or first in its former folder when that
// sibling is gone.
void undo_move(App& app, const MoveUndo& move);
void undo_order(App& app, const OrderUndo& order);

}  // namespace tessomar_desktop
