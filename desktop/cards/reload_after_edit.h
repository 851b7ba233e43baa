#pragma once
// The card list read again after an operation changed the tree.

namespace tessomar_desktop {

class App;

// Reads the card list again; when the card in the editor went with the change (into the trash,
// into a combination), the editor is left empty and clean, as leaving the card without saving
// leaves it. The caller saved the card before the change.
void reload_after_tree_edit(App& app);

}  // namespace tessomar_desktop
