#pragma once
// Everything of the window that points into the open project's card list by id: selection, the
// tree's folds, filters and cursor, the inline rename, the jump history and the card trash. After
// every fresh reading of the list the references to cards that are gone are dropped.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/cards/filter_memo.h"
#include "desktop/cards/range_select.h"
#include "project/card_trash.h"
#include "project/project.h"

namespace tessomar_desktop {

// Where a new card or folder lands: at the end of a folder (none: the top level), or right after
// a node.
struct NodePlace {
  std::optional<std::string> parent;
  std::optional<std::string> after;
};

// Where a card dragged over a tree row would land there.
enum class DropSpot : std::uint8_t { before = 0, into = 1, after = 2 };

// The keys the card tree handles itself.
enum class TreeKey : std::uint8_t { up, down, left, right, home, end, enter, space };

// A request to scroll the tree's row list: bring `row` into view (centred when it was not fully
// in view), or put it on the top row.
struct TreeScroll {
  std::uint64_t request = 0;
  std::size_t row = 0;
  bool to_top = false;
};

// The jump history through visited cards and the recent cards.
struct NavState {
  std::vector<std::string> back;
  std::vector<std::string> forward;
  std::vector<std::string> recent_ids;
  // A step through the history is opening its card; that opening is not itself recorded.
  bool in_progress = false;
};

using TrashedCard = tessomar_project::restore::TrashItem;

// The open project's card trash, as the sidebar and the trash page list it.
struct TrashState {
  std::vector<TrashedCard> cards;
  std::uint64_t cards_page = 0;
};

struct CardsState {
  // The tree filter's recent answers; the tree's rows are asked for from const code.
  mutable data::FilterMemo filter_memo;
  std::optional<std::string> selected_id;
  std::vector<std::string> multi_selected_ids;
  std::optional<RangeAnchor> range_anchor;
  // The combined cards whose combination can still be undone, by card id.
  std::map<std::string, tessomar_project::split::Undoable> restorable_combos;
  std::optional<std::string> merge_undo_card;
  // The card trash entry of the last deletion, which its undo offer brings back.
  std::optional<std::string> last_trashed;
  // The folder set as the work (the export scope); none for the whole project.
  std::optional<std::string> work_root_id;
  // The node under inline rename ("_root" for the project itself) and whether its input is drawn
  // in the content area's title instead of the tree row.
  std::optional<std::pair<std::string, bool>> renaming;
  // Raised by every start of a rename: the view holding the input focuses it and selects its text.
  Generation rename_focus_request = 0;

  // The row a dragged card is over and where it would land; cleared by every drop on a row.
  std::optional<std::pair<std::string, DropSpot>> drop_target;

  std::unordered_set<std::string> collapsed_ids;
  // The project row is folded: no rows show while no filter is on.
  bool tree_folded = false;
  // Whether the tree's trash section is unfolded.
  bool trash_open = false;
  TreeScroll tree_scroll;
  // The scroll distance of the row list from its top, in pixels, as the list last reported it.
  int tree_scroll_y = 0;
  std::string tree_query;
  std::optional<std::string> tree_status_filter;
  bool status_chips_open = false;
  // The node on the top row when filtering began; it comes back to the top when filtering ends.
  std::optional<std::string> tree_top_before_filter;
  std::optional<std::string> tree_cursor_id;
  // Raised when the tree should take the keyboard focus (a click on a row or the project row).
  Generation tree_focus_request = 0;
  // (project root as text, card id) -> the editor caret, in characters, when the card was left.
  std::map<std::pair<std::string, std::string>, std::size_t> caret_memory;
  NavState nav;
  TrashState trash;
};

}  // namespace tessomar_desktop
