#pragma once
// The open project's card list as the window holds it, with everything that points into it by id:
// selection, the tree's folds, filters and cursor, the inline rename and the jump history. After
// every change of the tree `App::reload_with_cards` drops the references to cards that are gone.

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/cards/range_select.h"
#include "project/project.h"

namespace tessomar_desktop {

struct CardsState {
  // Every card of the open project in tree order.
  std::vector<tessomar_project::model::Card> list;
  std::optional<std::string> selected_id;
  std::vector<std::string> multi_selected_ids;
  std::optional<RangeAnchor> range_anchor;
  // The combined cards whose combination can still be undone, by card id.
  std::map<std::string, tessomar_project::split::Undoable> restorable_combos;
  std::optional<std::string> merge_undo_card;
  // The card trash entry of the last deletion, which its undo offer brings back.
  std::optional<std::string> deleted_card_path;
  // The folder set as the work (the export scope); none for the whole project.
  std::optional<std::string> work_root_id;
  // The node being renamed in its row, and whether it is the project itself.
  std::optional<std::pair<std::string, bool>> renaming;

  std::unordered_set<std::string> collapsed_ids;
  // Whether the tree's trash section is unfolded.
  bool trash_open = false;
  ScrollHandle tree_scroll;
  bool tree_scroll_pending = false;
  std::optional<std::pair<std::string, bool>> name_row_pending;
  std::string tree_query;
  std::optional<std::string> tree_status_filter;
  std::optional<std::string> tree_top_before_filter;
  std::optional<std::string> tree_cursor_id;
  bool tree_state_loaded = false;
  bool tree_reveal_pending = false;
};

// The jump history through visited cards and the recent cards.
struct NavState {
  // The file cards the history may land on.
  std::unordered_set<std::string> known;
  std::vector<std::string> back;
  std::vector<std::string> forward;
  std::vector<std::string> recent_ids;
  // A step through the history is opening its card; that opening is not itself recorded.
  bool in_progress = false;
};

}  // namespace tessomar_desktop
