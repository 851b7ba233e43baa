#pragma once
// What can be done to one node of the card tree: a card, a folder, or "_root", the project itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

class App;

// The card menu's rows in order; SetAsWork is drawn by the menu on its own.
inline constexpr std::array<NodeAction, 21> kMenuOrder = {
    NodeAction::NewChildCard, NodeAction::NewChildFolder, NodeAction::RevealInFinder, NodeAction::CopyPath,
    NodeAction::CopyRelPath,  NodeAction::ExportHere,     NodeAction::SetAsWork,      NodeAction::Merge,
    NodeAction::Split,
    NodeAction::RestoreCombine, NodeAction::RefCard,      NodeAction::Status,         NodeAction::MoveUp,
    NodeAction::MoveDown,     NodeAction::Promote,        NodeAction::Demote,         NodeAction::SortByName,
    NodeAction::SortByTime,   NodeAction::Rename,         NodeAction::Delete,         NodeAction::ProjectSettings,
};

inline constexpr std::string_view kRootId = "_root";

namespace node_action {

// The label key; SetAsWork reads "menu.unset_work" when `unset` (the node already is the work).
std::string_view label_key(NodeAction action, bool unset = false);
// The menu icon: a path of the icon set, or a glyph that reads the same in every language.
std::string_view icon(NodeAction action);
// Whether the work item of the node's menu unsets the work: on a folder that is the work, and on
// the project while the whole project is the work.
bool unsets_work(const App& app, const std::string& id);
// Whether the action may be offered for the node now, by the card list, the tree filters, the
// card in the editor and the restorable combinations.
bool available(NodeAction action, const App& app, const std::string& id);
// Whether the operation behind the action exists in this build; an action without one is never
// offered.
bool runnable(NodeAction action);
// Carries the action out; a pending inline rename is committed first unless the action is Rename.
void run(NodeAction action, App& app, const std::string& id);

}  // namespace node_action

}  // namespace tessomar_desktop
