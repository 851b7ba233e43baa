#pragma once
// What the card menu offers for a node and in which groups, computed afresh from `App` each time
// it is asked (the menu keeps nothing of its own beyond its node, place and highlighted item).

#include <optional>
#include <string>
#include <vector>

#include "desktop/cards/node_action.h"

namespace tessomar_desktop {

class App;

namespace card_menu {

// The menu's node as the actions take it: the id, or "_root" for the project.
std::string node_of(const std::optional<std::string>& target);
// The separator group of an action; a separator falls between two drawn items of different groups.
int group(NodeAction action);
// Whether the merge of the multi-selected cards is offered first: two or more are selected and
// nothing blocks combining them.
bool offers_merge_selected(const App& app);
// The items the menu draws for the node, in menu order: the merge of the selection first when
// offered, then every action available for the node that this build can carry out.
std::vector<NodeAction> items(const App& app, const std::string& node);
// The items the keyboard may highlight: the same without the status row.
std::vector<NodeAction> selectable(const App& app, const std::string& node);
// The chord shown beside an item, in the form the author presses it; empty for none.
std::string key_hint(const App& app, NodeAction action);

}  // namespace card_menu

}  // namespace tessomar_desktop
