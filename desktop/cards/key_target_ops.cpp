// What the card keys act on: which node a structural key works on and when it refuses, and the
// previous and next card.

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/frame/frame.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

using cards::Cards;

// Takes the tree's cursor while the tree has the keyboard and is on screen, else the card in the
// editor in body mode or the selected node in the other modes. A tree without a usable cursor
// refuses with a toast instead of falling back to one of those, so the key does not hit a node the
// author is not pointing at.
std::optional<KeyboardTarget> Cards::keyboard_target(KeyFocus focus) {
  if (!app().frame().state().focus_mode && !app().shell().look().sidebar_collapsed && focus.tree) {
    if (std::optional<std::string> id = tree_cursor_target()) return KeyboardTarget{*id, true};
    app().flash(i18n::tr("toast.tree_cursor_hidden"));
    return std::nullopt;
  }
  const std::optional<std::string>& id = app().frame().state().mode == StudioMode::body ? app().save().state().editing_id : state_.selected_id;
  if (!id) return std::nullopt;
  return KeyboardTarget{*id, false};
}

bool Cards::stop_reorder_while_filtered() {
  if (!tree_filter_on()) return false;
  app().flash(i18n::tr("toast.no_reorder_while_filtered"));
  return true;
}

bool Cards::structural_keys_blocked(KeyFocus focus) const {
  // The promote and demote keys clear `focus.editor` before they come here, so only the other
  // three conditions can stop them.
  return state_.renaming || app().frame().state().overlay != OverlayId{} || studio_facts().ref_switch_open || focus.editor;
}

std::optional<std::string> Cards::tree_op_target(KeyFocus focus) {
  if (structural_keys_blocked(focus) || tree_filter_on()) return std::nullopt;
  // Asked only after the checks above, because it may flash a toast and a blocked key stays
  // silent.
  std::optional<KeyboardTarget> target = keyboard_target(focus);
  if (!target) return std::nullopt;
  return target->id;
}

std::optional<std::string> Cards::reorder_target(KeyFocus focus) {
  // Comes first because `tree_op_target` also refuses under a filter, but without telling the
  // author why.
  if (stop_reorder_while_filtered()) return std::nullopt;
  return tree_op_target(focus);
}

std::optional<std::string> Cards::delete_target(KeyFocus focus) {
  // The key belongs to the text while the editor has it; a tree filter does not stop deletion.
  if (structural_keys_blocked(focus)) return std::nullopt;
  std::optional<KeyboardTarget> target = keyboard_target(focus);
  if (!target) return std::nullopt;
  return target->id;
}

void Cards::on_rename_node(KeyFocus focus) {
  // Starting again would refill the shared input and lose the name typed so far.
  if (state_.renaming) return;
  std::optional<KeyboardTarget> target = keyboard_target(focus);
  if (!target) return;
  // The title in the content area is used only for the card open in the editor; a node taken from
  // the tree is renamed in its row.
  start_rename(target->id, !target->from_tree && app().frame().state().mode == StudioMode::body);
}

std::vector<std::string> Cards::adjacent_card_rows() const {
  std::vector<std::string> ids;
  if (tree_filter_on() || !state_.tree_folded) {
    // A folder keeps its place in the sequence as an empty string, so its id is never offered as a
    // card to open.
    for (const data::TreeRow& row : tree_rows()) ids.push_back(row.folder ? std::string() : app().session().state().list[row.index].id);
  }
  return ids;
}

void Cards::go_adjacent_card(bool forward) {
  // Steps from the card in the editor, not from the tree's cursor.
  const logic::AdjacentCard next = logic::adjacent_card(adjacent_card_rows(), app().save().state().editing_id, forward);
  switch (next.kind) {
    case logic::AdjacentCard::Kind::found:
      scroll_tree_to(next.id);
      app().frame().requests().open_node(next.id);
      changed();
      return;
    case logic::AdjacentCard::Kind::no_neighbour:
      app().flash(i18n::tr(forward ? "cmdk.no_next_card" : "cmdk.no_prev_card"));
      return;
    case logic::AdjacentCard::Kind::not_in_list:
      app().flash(i18n::tr("toast.card_hidden_for_nav"));
      return;
  }
}

}  // namespace tessomar_desktop
