#pragma once
// Which cards a book takes: the cards an export or a typeset preview of the work covers. Pure; any
// thread.

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "project/cards.h"

namespace tessomar_project {

// From `cards` in tree order (as `Project::list_cards` gives them): with `scope`, that node (when it
// is a card) or everything below it (when it is a folder); else, with `work_root`, everything below
// that folder; else every node. Depths are made relative to the top of what is taken. Fails with
// the author's sentence when `scope` names no node of the list.
tessomar_common::Result<std::vector<model::Card>> cards_in_scope(std::vector<model::Card> cards,
                                                                 const std::optional<std::string>& work_root,
                                                                 const std::optional<std::string>& scope);

}  // namespace tessomar_project
