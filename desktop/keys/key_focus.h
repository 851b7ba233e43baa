#pragma once
// Where the keyboard is when a key action runs, and the node a structural key acts on.

#include <string>

namespace tessomar_desktop {

struct KeyFocus {
  // The card tree holds the keyboard focus.
  bool tree = false;
  // The card editor holds the keyboard focus.
  bool editor = false;
};

// The node a key action works on: from the tree's cursor, or from the writing surface (the card in
// the editor in body mode, the selected node in the wall and the stitch view).
struct KeyboardTarget {
  std::string id;
  bool from_tree = false;
};

}  // namespace tessomar_desktop
