// The card context actions: which may be offered for a node, and carrying one out.

#include "desktop/cards/node_action.h"

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop::node_action {

namespace {

struct Info {
  std::string_view label;
  // An icon of the icon set ("icons/…"), or the glyph itself.
  std::string_view icon;
};

// Indexed by the numeric value of NodeAction, so the rows must stand in the order of the enum. A
// missing row at the end still compiles and leaves an empty label and icon; a row too many does
// not compile.
constexpr std::array<Info, 22> kInfo = {{
    {"action.new_child_card", "icons/plus.svg"},
    {"action.new_child_folder", "icons/folder.svg"},
    {"action.reveal_in_finder", "icons/external-link.svg"},
    {"action.rename", "icons/tessomar-pencil.svg"},
    {"action.split", "icons/scissors.svg"},
    {"action.restore_combine", "icons/undo-2.svg"},
    {"action.merge", "icons/combine.svg"},
    {"action.move_up", "icons/arrow-up.svg"},
    {"action.move_down", "icons/arrow-down.svg"},
    {"action.promote", "icons/arrow-left.svg"},
    {"action.demote", "icons/arrow-right.svg"},
    {"action.set_as_work", "icons/book-open.svg"},
    {"action.copy_path", "icons/copy.svg"},
    {"action.copy_rel_path", "icons/copy.svg"},
    {"action.export_here", "icons/tessomar-export-here.svg"},
    {"action.status", ""},
    {"action.ref_card", "icons/reference-panel.svg"},
    {"action.sort_by_name", "icons/file-text.svg"},
    {"action.sort_by_time", "icons/tessomar-history.svg"},
    {"action.delete", "icons/delete.svg"},
    {"project.menu_settings", "⚙"},
    {"action.merge_selected", "icons/combine.svg"},
}};

bool no_tree_filter(const App& app) {
  // A query of nothing but whitespace counts as no filter.
  return tessomar_common::utf8::trim(app.cards().state().tree_query).empty() && !app.cards().state().tree_status_filter;
}

// Counts direct children only; an empty `parent` counts the top level.
std::size_t children_of(const App& app, const std::optional<std::string>& parent) {
  std::size_t n = 0;
  for (const Card& c : app.session().state().list) {
    if (c.parent == parent) ++n;
  }
  return n;
}

bool available_for_root(NodeAction action, const App& app) {
  using A = NodeAction;
  switch (action) {
    case A::NewChildCard: case A::NewChildFolder: case A::RevealInFinder: case A::Rename: case A::SetAsWork:
    case A::CopyPath: case A::CopyRelPath: case A::ExportHere: case A::ProjectSettings:
      return true;
    case A::SortByName: case A::SortByTime:
      // Sorting needs at least two entries to have any effect, and an unfiltered tree.
      return no_tree_filter(app) && children_of(app, std::nullopt) >= 2;
    default:
      return false;
  }
}

}  // namespace

std::string_view label_key(NodeAction action, bool unset) {
  // Only SetAsWork has a second label; for other actions `unset` changes nothing.
  if (action == NodeAction::SetAsWork && unset) return "menu.unset_work";
  return kInfo[static_cast<std::size_t>(action)].label;
}

std::string_view icon(NodeAction action) { return kInfo[static_cast<std::size_t>(action)].icon; }

bool unsets_work(const App& app, const std::string& id) {
  // The project root counts as the work while no other node is set as one, so it has no id of its
  // own in `work_root_id`.
  return id == kRootId ? !app.cards().state().work_root_id.has_value() : app.cards().state().work_root_id == id;
}

bool available(NodeAction action, const App& app, const std::string& id) {
  using A = NodeAction;
  // The root must be handled first: it is no card, so the lookup below is not meant for it.
  if (id == kRootId) return available_for_root(action, app);
  const Card* card = app.session().card(id);
  if (!card) return false;
  const bool file = card->kind == tessomar_project::NodeKind::file;
  switch (action) {
    case A::NewChildCard: case A::NewChildFolder: case A::RevealInFinder: case A::Rename:
    case A::CopyPath: case A::CopyRelPath: case A::ExportHere: case A::Delete:
      return true;
    case A::Split: case A::Status:
      return file;
    case A::RestoreCombine:
      return file && app.cards().state().restorable_combos.count(id) > 0;
    case A::Merge: case A::SetAsWork:
      return !file;
    case A::MoveUp: case A::MoveDown:
      // Asks the same planner that Cards::outline_move runs, with the same list and collapsed
      // folders, so a move is offered only where it would do something.
      return no_tree_filter(app) &&
             data::plan_outline_move(app.session().state().list, app.cards().state().collapsed_ids, id, action == A::MoveDown).kind !=
                 data::OutlinePlan::Kind::impossible;
    case A::Promote:
      return no_tree_filter(app) && card->parent.has_value();
    case A::Demote:
      return no_tree_filter(app) && data::preceding_folder(app.session().state().list, id).has_value();
    case A::RefCard:
      // The card open in the editor is not offered as its own reference.
      return file && app.save().state().editing_id != id;
    case A::SortByName: case A::SortByTime:
      // A folder sorts its children, a card the level it stands in. This has to match `level` in
      // run().
      return no_tree_filter(app) && children_of(app, file ? card->parent : std::optional<std::string>(id)) >= 2;
    case A::ProjectSettings: case A::MergeSelected:
      return false;
  }
  return false;
}

// Kept in step with run(), where MergeSelected does nothing.
bool runnable(NodeAction action) {
  // The merge of the selection is offered above the menu's items, not among them.
  switch (action) {
    case NodeAction::MergeSelected:
      return false;
    default:
      return true;
  }
}

// Carries out one action on a card, a folder or the project root. An id that is neither the root
// nor in the list does nothing beyond committing the rename.
void run(NodeAction action, App& app, const std::string& id) {
  // A rename still being typed is committed before another action starts. The node is looked up
  // only afterwards, so the pointer does not predate whatever the commit changed in the list.
  if (action != NodeAction::Rename) app.cards().commit_rename();
  const bool root = id == kRootId;
  const Card* node = root ? nullptr : app.session().card(id);
  if (!root && !node) return;
  const bool folder = node && node->kind != tessomar_project::NodeKind::file;
  // The level a sort orders: the top level for the project, a folder's children, a card's siblings.
  const std::optional<std::string> level = root ? std::nullopt : folder ? std::optional<std::string>(id) : node->parent;
  using A = NodeAction;
  switch (action) {
    case A::NewChildCard: case A::NewChildFolder: {
      // The project leaves `place` empty, a folder becomes the parent, and a card gives its own
      // parent together with its id as the sibling to place the new node by.
      NodePlace place;
      if (folder) place.parent = id;
      if (node && !folder) place = {node->parent, id};
      app.cards().new_node_at(place, action == A::NewChildFolder);
      return;
    }
    case A::RevealInFinder:
      if (root) {
        app.session().reveal_root();
      } else if (app.session().project()) {
        // If the model gives no path for the node, nothing is revealed.
        if (auto path = app.session().project()->node_abs_path(id)) app.shell().reveal_path(path->string());
      }
      return;
    case A::Rename: app.cards().start_rename(id, false); return;
    case A::Split: app.cards().open_split_picker(id); return;
    case A::RestoreCombine: app.cards().plan_undo_merge(id); return;
    case A::Merge: app.cards().do_merge(id); return;
    case A::MoveUp: case A::MoveDown: app.cards().outline_move(id, action == A::MoveDown); return;
    case A::Promote: app.cards().promote_node(id); return;
    case A::Demote: app.cards().demote_node(id); return;
    case A::CopyPath: case A::CopyRelPath: app.cards().copy_node_path(id, action == A::CopyRelPath); return;
    case A::Status:
      if (!root) app.shell().open_status_menu(id, 320, 120);
      return;
    case A::SortByName: case A::SortByTime:
      // The comparison serves twice, as `by_time` and as `reverse`: sorting by name runs forwards,
      // sorting by time in reverse.
      app.cards().sort_children_of(level, action == A::SortByTime, action == A::SortByTime);
      return;
    case A::Delete:
      if (!root) app.cards().delete_node(id);
      return;
    case A::RefCard:
    case A::ProjectSettings:
    case A::SetAsWork:
    case A::ExportHere:
      // These actions are not carried out here but announced to the features through
      // node_action_chosen. For the project, `id` is kRootId, so a receiver must expect an id that
      // has no card.
      app.tell(&Feature::node_action_chosen, action, id);
      return;
    case A::MergeSelected:
      return;
  }
}

}  // namespace tessomar_desktop::node_action
