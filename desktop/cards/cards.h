#pragma once
// The open project's cards as the window keeps them: the selection and multi-selection, the card
// tree of the sidebar (its rows, folds, filters, cursor and scroll), new nodes and the inline
// rename, deletion into the card trash and its undo, the tree moves, merge and split, the card
// menu, the jump history and caret memory, and what the card keys act on. The card list itself is
// the session's; after every fresh reading of it the references to cards gone are dropped.
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else. The studio's mode and overlay they ask of the frame; what they need of the features above
// them (what the studio shows and opens, the card-menu items of the features above) they ask
// through the requests below and the frame's, which those features answer from their folders.

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "desktop/app/feature.h"
#include "desktop/app/requests.h"
#include "desktop/cards/cards_state.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/cards/undo.h"
#include "desktop/keys/key_focus.h"
#include "project/split_text.h"

namespace tessomar_desktop {

struct MoveUndo;

namespace cards {

class Cards : public Feature {
 public:
  // Follows the tree filter's input and the rename input.
  explicit Cards(App& app);
  ~Cards() override;

  const CardsState& state() const { return state_; }

  // The card list's helpers (card_list_ops.cpp).
  // The folder new cards go into: the wall's folder in wall mode, else the edited card's parent.
  std::optional<std::string> active_parent() const;
  bool editing_is_file() const;

  // Picks made in popup menus. A draft and no status are the same when
  // compared: choosing the status a card has only closes the menu; a failed write keeps it open.
  void set_card_status(const std::string& id, const std::optional<std::string>& status);

  // The card tree of the studio sidebar (tree_ops.cpp). The rows are computed afresh
  // by every caller from the card list, the folds and the filters.
  std::vector<data::TreeRow> tree_rows() const;
  bool tree_filter_on() const;
  // Every folder is folded (and there is one).
  bool tree_all_folded() const;
  // The node the tree's keys act on: the cursor while its row is shown (never while the project
  // row is folded without a filter).
  std::optional<std::string> tree_cursor_target() const;
  // Whether the node has a row among those the tree shows now.
  bool tree_shows(const std::string& id) const;
  // The node on the list's top row, by the scroll distance the list last reported.
  std::optional<std::string> tree_top_node() const;
  // Asks the list to bring the node's row into view (centred when it was not fully in view).
  void scroll_tree_to(const std::string& id);
  // Asks the list to put the node's row (else the fallback's) on its top row.
  void scroll_tree_to_top_row(const std::string& id, const std::string& fallback);
  // The list reports its scroll distance; no pass is asked for.
  void on_tree_scrolled(int y);
  // A key pressed in the tree with no modifier; false when the tree leaves it to the bindings.
  bool tree_key(TreeKey key, bool repeat);
  // A click on a row (`alt`: Alt held) or on the project row.
  void click_tree_row(const std::string& id, bool alt);
  void click_tree_root();
  // Folds or unfolds one folder that has children, keeping the top row where it was.
  void toggle_collapse(const std::string& id);
  // Clears the filters, then unfolds every folder when all were folded, else folds them all.
  void toggle_all_folders();
  // Shows the edited card in the tree: filters cleared, its folders unfolded, the cursor on it.
  void reveal_editing_card();
  // The filter controls: a status chip (none: "all"), the chip row's toggle, the clear button of
  // the status filter and the clear button of an empty filtered tree.
  void pick_status_chip(const std::optional<std::string>& status);
  void toggle_status_chips();
  void clear_status_filter();
  void clear_tree_filters();
  void toggle_trash_node();
  // Empties the multi-selection and the selection held by the range anchor.
  void clear_multi_select();

  // Creation and inline rename (create_rename_ops.cpp). Results are told by toasts.
  void new_node_at(const NodePlace& place, bool folder);
  // Starts the rename of a node or of "_root" (the project), in the tree row or in the content
  // area's title; a rename already pending is replaced without being committed.
  void start_rename(const std::string& id, bool in_content);
  void cancel_rename();
  // Applies the pending rename; a second call finds none and does nothing.
  void commit_rename();

  // Deletion and the card trash (trash_ops.cpp). A deletion saves the open card
  // first, moves the node with everything below it into the project's card trash and offers its
  // undo for 5 s; the undo brings back exactly the entry that deletion made (`cards.last_trashed`).
  void delete_node(const std::string& id);
  // `delete_node` on the card in the editor; nothing when none is open.
  void delete_editing();
  // The undo of the last deletion: brings back exactly the card-trash entry it made
  // (`last_trashed`), which it takes.
  void undo_deletion();
  // Reads the open project's card trash again and keeps its page within its entries.
  void refresh_trash();
  // Brings one card-trash entry back and opens it in the studio.
  void do_trash_restore(const std::string& entry);
  // Copies the node's path ("_root": the project's), relative to the project root or absolute.
  void copy_node_path(const std::string& id, bool relative);

  // Tree moves (move_ops.cpp). Each runs one structural operation of the open
  // project, reads the card list again (also after a failure) and ends with one toast; a move that
  // ran offers its undo for 5 s, a sort that changed the order offers the former order back. No
  // project open: nothing happens.
  // Out of its folder, right after it.
  void promote_node(const std::string& id);
  // Into the folder just above it (its previous sibling), which unfolds.
  void demote_node(const std::string& id);
  // One step up or down the outline as the tree shows it: past a sibling, into an unfolded folder,
  // or out of its folder at either end. Nothing (and no toast) at the ends of the top level.
  void outline_move(const std::string& id, bool down);
  void drop_at_anchor(const std::string& dragged, const std::string& anchor, bool after);
  void drop_into_folder(const std::string& dragged, const std::string& folder);
  void drop_to_root(const std::string& dragged);
  // The drop on a tree row: where `drop_target` says for this row, else into a folder and before a
  // card. Clears `drop_target`.
  void drop_on_tree_row(const std::string& dragged, const std::string& row_id, bool folder);
  // A drag moves over a row; a pass is asked for only when the target changed.
  void set_drop_target(const std::string& row_id, DropSpot spot);
  // Sorts one level (none: the top level) by name or by newest time within each child.
  void sort_children_of(const std::optional<std::string>& folder, bool by_time, bool reverse);
  // Where the node stands now, for the undo of a move; none when it is not in the card list.
  std::optional<MoveUndo> capture_move_undo(const std::string& id) const;
  // The toast of a move: with the undo offer when the move ran (also when it landed on disk
  // without its record), an error toast otherwise.
  void finish_tree_move(const tessomar_common::Status& result, std::string_view text, std::optional<MoveUndo> undo);

  // Merge, split and the undo of a merge (merge_split_ops.cpp). Each saves the open
  // card first and stops when that fails.
  // Turns the folder's cards (and its own text) into one card in its place.
  void do_merge(const std::string& folder_id);
  // Turns the multi-selected cards into one card; fewer than two do nothing.
  void do_merge_selected();
  // The text key of why a selection cannot be combined now (a filtered tree, cards of different
  // folders); none when it can.
  std::optional<std::string_view> merge_blocked_reason() const;
  // Undoes the combination at once when the combined card is unchanged since, asks first (the
  // undo-merge question, `cards.merge_undo_card`) when it was edited.
  void plan_undo_merge(const std::string& id);
  // Brings the sources back; `keep` keeps the edited combined card beside them.
  void undo_merge(const std::string& id, bool keep);
  void cancel_undo_merge();
  // Opens the card and, once it is open, the split picker.
  void open_split_picker(const std::string& id);
  // Closes the split picker and splits the card in the editor; the toast offers the undo.
  void do_split(tessomar_project::split::SplitMode mode);
  // The undo of a split: the folder of the pieces goes to the card trash and the card comes back
  // from it as it was, byte for byte, in its place.
  void undo_split(const SplitUndo& split);

  // Multi-selection (multi_select_ops.cpp). A click on a card of the tree or the wall
  // with Ctrl (`toggle`) or Shift (`range`) held; `shown` are the ids of the items in display
  // order. True when the click was taken; false when it is an ordinary click.
  bool card_clicked(const std::string& id, bool toggle, bool range, const std::vector<std::string>& shown);

  // The card menu (card_menu_ops.cpp). Runs a menu item on the menu's node after
  // closing the menu; an arrow key or Enter while the menu is open (false when not taken).
  void pick_menu_item(NodeAction action);
  bool menu_key(TreeKey key);

  // Navigation history and caret memory (nav_ops.cpp).
  void remember_recent(const std::string& id);
  // Called when the open project is unloaded, replaced or deleted.
  void clear_nav_history();
  // One step back or forward through the visited cards; entries that are the open card or no
  // longer a card of the project are dropped on the way.
  void nav_go(bool back);
  // (project root as text, card id); none while no project is open.
  std::optional<std::pair<std::string, std::string>> cursor_memory_key(const std::string& id) const;

  // Writes the open project's folded folders and trash-section flag; failures are ignored.
  void persist_tree_state();


  // What the card keys act on (key_target_ops.cpp); `focus` says whether the card
  // tree or the card editor holds the keyboard. Refusals are information toasts or silence.
  // The node a key action works on: the tree's cursor while the tree has the keyboard in view
  // (a hidden cursor row says so and gives none), else the card in the editor in body mode and the
  // selected node elsewhere.
  std::optional<KeyboardTarget> keyboard_target(KeyFocus focus);
  // True, after saying why, while a tree filter keeps the tree from being reordered.
  bool stop_reorder_while_filtered();
  // Structural keys do nothing while a rename is pending, a studio overlay or the reference
  // switcher is open, or the editor has the keyboard.
  bool structural_keys_blocked(KeyFocus focus) const;
  // The node a move, promotion or demotion acts on; none while blocked or filtered.
  std::optional<std::string> tree_op_target(KeyFocus focus);
  // tree_op_target after the filter's refusal toast: what the move and level keys act on.
  std::optional<std::string> reorder_target(KeyFocus focus);
  // The node the delete key sends to the trash; a tree filter does not stop it.
  std::optional<std::string> delete_target(KeyFocus focus);
  // F2: starts the rename of the keyboard's target, in the content title when it came from the
  // writing surface in body mode; nothing while a rename is pending.
  void on_rename_node(KeyFocus focus);
  // Opens the nearest file card after (or before) the edited one among the tree's visible rows;
  // with none edited, the first (or last).
  void go_adjacent_card(bool forward);
  // The rows that walk goes over: the visible tree rows' card ids, empty for a folder's row.
  std::vector<std::string> adjacent_card_rows() const;

  // The trash page's pager of the card trash (trash_ops.cpp): the page, bounded by
  // the list's last page.
  void goto_trash_card_page(std::uint64_t page);

  // The tree filter: its text and status chip (none: "all").
  void set_tree_filters(const std::string& text, const std::optional<std::string>& status);

  // After the studio opened a node, the tree shows it: a filter that hides it is cleared, and
  // without a filter its folders unfold and the project row opens; its row is scrolled into view.
  void keep_in_tree(const std::string& id);
  // The node the studio opened is the selection.
  void set_selected(const std::string& id);
  // A card was opened in the editor after `left`: it is a recent card, and the step is recorded in
  // the jump history unless the history itself is stepping.
  void record_visit(const std::optional<std::string>& left, const std::string& id);
  // The editor's caret, in characters, when the card `id` was left; where it comes back (none at
  // the text's start or while no project is open). The card left last keeps its caret across a
  // restart as well: it is stored with the project's other bookkeeping.
  void remember_caret(const std::string& id, std::size_t caret);
  std::optional<std::size_t> remembered_caret(const std::string& id) const;
  // The card in the editor keeps its caret as remember_caret does, before the author leaves the
  // writing (another screen, another project, a quit).
  void remember_editor_caret();
  // After the card `id` was loaded into the editor: its caret goes back where it was left, without
  // taking the keyboard focus. Nothing when none is remembered.
  void restore_caret(const std::string& id);
  // Escape: the multi-selection and its range anchor go.
  void drop_multi_select();
  // Unfolds the folders above the node.
  void unfold_to(const std::string& id);
  // Sets (none: clears) the folder that is the work, the export's scope.
  void set_work_root(const std::optional<std::string>& id);

  // What the cards ask of the features above them, each answered from the answerer's folder: the
  // studio answers `studio_facts`, the export `scope_book_to`; opening a node or the reference card
  // the cards ask of the frame (desktop/frame/requests.h), as they ask it for the studio's mode and
  // overlay. The card-menu items of the features above reach them as `Feature::node_action_chosen`.
  // What the studio shows beside its mode: the wall's folder and the reference switcher.
  struct StudioFacts {
    // The folder the wall shows; none for the top level.
    std::optional<std::string> wall_folder;
    bool ref_switch_open = false;
  };
  Request<StudioFacts()> studio_facts;
  // The stitched book shows the node (none: the whole project).
  Request<void(const std::optional<std::string>& id)> scope_book_to;

  // What it shows over the window and what Escape closes of it.
  void add_to_window(Surfaces& window) override;
  // The open project's cards were installed or dropped: the selection, the folds, the filters and
  // the history start afresh from what the project kept (none when no project is open).
  void before_project_change() override;
  void reset_for_project() override;
  // A fresh reading of the card list: every reference to a card gone is dropped.
  void on_cards_replaced() override;
  // The studio shows the card trash in its tree while the trash node is open; the trash page
  // always does: both read it again when shown.
  void screen_changed(Screen from, Screen to) override;
  // The caret goes back where the author left it in the card an install put in the editor.
  void after_install(const std::optional<std::string>& id, const std::string& text) override;
  // A card deleted or restored outside the window changes the card trash the tree shows.
  void after_rescan(bool manual, bool list_replaced) override;

  // The text inputs this feature owns, made when it is built (desktop/app/inputs.h); views place
  // and read them through these.
  TextInput* tree_search_input() const { return tree_search_input_; }
  TextInput* rename_input() const { return rename_input_; }

 private:
  friend struct test_access::StateAccess;

  TextInput* tree_search_input_ = nullptr;
  TextInput* rename_input_ = nullptr;

  // The names of the open project's card-trash entries now, and the one entry among them that was
  // not in `before` (an operation that trashed one node just made it).
  std::set<std::string> trash_entries() const;
  std::optional<std::string> trash_entry_since(const std::set<std::string>& before) const;
  // The common ending of every move: the undo record of where the node stood, the model call, the
  // fresh card list (also after a failure: the model may have moved files before failing), and the
  // toast. `into` is the folder the node went into, unfolded once it is there.
  void move_and_finish(const std::string& id, const std::function<tessomar_common::Status(tessomar_project::Project&)>& call,
                       std::string_view text_key, const std::optional<std::string>& into);
  // The editor takes the keyboard when the card in it was named in its title, else the renamed row
  // of the tree does.
  void hand_on_keyboard_after_rename(const std::string& id, bool in_content);

  CardsState state_;
  std::vector<QMetaObject::Connection> subscriptions_;
};

}  // namespace cards
}  // namespace tessomar_desktop
