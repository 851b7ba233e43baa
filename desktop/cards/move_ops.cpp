// Rearranging the open project's tree from the window: promote, demote, the outline moves of the
// keyboard, drops from a drag, and sorting one level. Every move leaves an undo offer that puts
// the node back after the sibling it followed; a sort leaves one that restores the former order.

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/undo.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"

namespace tessomar_desktop {

using cards::Cards;

namespace {

using tessomar_common::Status;
using ModelMove = std::function<Status(Project&)>;
}  // namespace

// Runs one tree move through the model and reports it. A null session project ends it silently.
// `into` names a folder to unfold in the tree, and only once the move has succeeded.
void Cards::move_and_finish(const std::string& id, const ModelMove& call, std::string_view text_key,
                            const std::optional<std::string>& into) {
  // Must come before `call`: it reads the parent and the preceding sibling from the list, which
  // after the reload shows the new place. For an id not in the list it is empty, and the move is
  // then reported without an undo offer.
  std::optional<MoveUndo> undo = capture_move_undo(id);
  if (!app().session().project()) return;
  const Status result = call(*app().session().project());
  // Reloads on failure as well, since a failed move may still have changed the tree on disk.
  app().session().reload();
  if (result && into) {
    state_.collapsed_ids.erase(*into);
    persist_tree_state();
  }
  finish_tree_move(result, i18n::tr(text_key), std::move(undo));
}

// With siblings A, B, C, capturing C walks past A and B and keeps B, the last sibling seen before
// the card itself. Capturing A leaves the anchor empty, which undo_move takes as first in its
// level.
std::optional<MoveUndo> Cards::capture_move_undo(const std::string& id) const {
  const Card* node = app().session().card(id);
  if (!node) return std::nullopt;
  MoveUndo undo{id, node->parent, std::nullopt};
  for (const Card& c : app().session().state().list) {
    if (c.id == id) break;
    // The list also holds cards of other levels, so only those sharing the node's parent may
    // become the anchor.
    if (c.parent == node->parent) undo.former_anchor = c.id;
  }
  return undo;
}

void Cards::finish_tree_move(const Status& result, std::string_view text, std::optional<MoveUndo> undo) {
  if (result) {
    if (undo) {
      app().flash_undo(text, [this, undo = std::move(*undo)] { undo_move(app(), undo); });
    } else {
      app().flash(text);
    }
    return;
  }
  // The move failed but part of it is on disk, so the offer to put the node back still stands.
  // Without a captured place this falls through to the plain error.
  if (result.error().landed() && undo) {
    app().flash_undo(i18n::trf("toast.move_partial_reconciled", {{"e", i18n::error_text(result.error())}}),
               [this, undo = std::move(*undo)] { undo_move(app(), undo); });
    return;
  }
  app().flash_err(i18n::trf("toast.move_failed_reconciled", {{"e", i18n::error_text(result.error())}}));
}

// The node becomes the next sibling of the folder it was in: promoting B out of F in the order F,
// G gives F, B, G.
void Cards::promote_node(const std::string& id) {
  const Card* node = app().session().card(id);
  if (!node || !node->parent) {
    app().flash(i18n::tr("toast.already_top_level"));
    return;
  }
  const std::string folder = *node->parent;
  move_and_finish(id, [&](Project& p) { return p.move_to_anchor(id, folder, true); }, "toast.promoted", std::nullopt);
}

void Cards::demote_node(const std::string& id) {
  const std::optional<std::string> folder = data::preceding_folder(app().session().state().list, id);
  if (!folder) {
    app().flash(i18n::tr("toast.no_folder_above"));
    return;
  }
  // Reparenting puts the node last in the folder, and passing `folder` as `into` unfolds it so
  // that the node can be seen there.
  move_and_finish(id, [&](Project& p) { return p.reparent(id, *folder); }, "toast.demoted", folder);
}

// One keyboard step up or down, as planned by data::plan_outline_move: past a neighbour, out of
// the current folder or into an adjacent one. The lambdas may hold `plan` and `id` by reference
// because move_and_finish calls them before this method returns.
void Cards::outline_move(const std::string& id, bool down) {
  using Kind = data::OutlinePlan::Kind;
  const data::OutlinePlan plan = data::plan_outline_move(app().session().state().list, state_.collapsed_ids, id, down);
  ModelMove call;
  switch (plan.kind) {
    case Kind::impossible:
      return;
    case Kind::move_past:
      call = [&](Project& p) { return down ? p.move_down(id) : p.move_up(id); };
      break;
    case Kind::leave:
      // `down` doubles as the `after` argument: leaving downwards lands behind the folder, leaving
      // upwards in front of it.
      call = [&](Project& p) { return p.move_to_anchor(id, plan.folder, down); };
      break;
    case Kind::enter: {
      const auto first = std::find_if(app().session().state().list.begin(), app().session().state().list.end(),
                                      [&](const Card& c) { return c.parent == plan.folder; });
      const std::optional<std::string> first_child =
          first == app().session().state().list.end() ? std::nullopt : std::optional<std::string>(first->id);
      // `first_child` is captured by value because it ends with this case block, before `call`
      // runs. Going down enters at the top, before the first child; going up, or into an empty
      // folder, reparents and so lands at the end.
      call = [&, first_child](Project& p) {
        return down && first_child ? p.move_to_anchor(id, *first_child, false) : p.reparent(id, plan.folder);
      };
      break;
    }
  }
  move_and_finish(id, call, down ? "toast.moved_down" : "toast.moved_up", std::nullopt);
}

void Cards::drop_at_anchor(const std::string& dragged, const std::string& anchor, bool after) {
  if (dragged == anchor) return;
  move_and_finish(dragged, [&](Project& p) { return p.move_to_anchor(dragged, anchor, after); }, "toast.reordered",
                std::nullopt);
}

void Cards::drop_into_folder(const std::string& dragged, const std::string& folder) {
  if (dragged == folder) return;
  move_and_finish(dragged, [&](Project& p) { return p.reparent(dragged, folder); }, "toast.moved_into_folder", folder);
}

void Cards::drop_to_root(const std::string& dragged) {
  const Card* node = app().session().card(dragged);
  // A card already at the top level keeps its place; reparenting it would send it to the end.
  if (!node || !node->parent) return;
  move_and_finish(dragged, [&](Project& p) { return p.reparent(dragged, std::nullopt); }, "toast.moved_to_root",
                std::nullopt);
}

void Cards::drop_on_tree_row(const std::string& dragged, const std::string& row_id, bool folder) {
  DropSpot spot = folder ? DropSpot::into : DropSpot::before;
  // The hovered spot counts only if it was recorded for this very row. Otherwise a folder row
  // takes the card in and a card row gets it in front.
  if (state_.drop_target && state_.drop_target->first == row_id) spot = state_.drop_target->second;
  state_.drop_target.reset();
  switch (spot) {
    case DropSpot::before:
      drop_at_anchor(dragged, row_id, false);
      break;
    case DropSpot::into:
      drop_into_folder(dragged, row_id);
      break;
    case DropSpot::after:
      drop_at_anchor(dragged, row_id, true);
      break;
  }
  changed();
}

void Cards::set_drop_target(const std::string& row_id, DropSpot spot) {
  if (state_.drop_target == std::make_pair(row_id, spot)) return;
  state_.drop_target = std::make_pair(row_id, spot);
  changed();
}

void Cards::sort_children_of(const std::optional<std::string>& folder, bool by_time, bool reverse) {
  if (!app().session().project()) return;
  // The result has three outcomes: an error, an empty optional when the level was already in this
  // order, or the former order of ids, which the undo offer keeps.
  auto sorted = app().session().project()->sort_children(folder, by_time, reverse);
  app().session().reload();
  if (!sorted) {
    app().flash_err(i18n::trf("toast.reorder_failed", {{"e", i18n::error_text(sorted.error())}}));
    return;
  }
  if (!*sorted) {
    app().flash(i18n::tr("toast.order_already"));
    return;
  }
  app().flash_undo(i18n::tr("toast.level_reordered"),
             [this, undo = OrderUndo{std::move(**sorted), folder}] { undo_order(app(), undo); });
}

// Puts the node behind its former anchor if that card is still in the former parent, otherwise
// first in that parent. Say B followed A in F and A has since left, with C remaining: reparenting
// gives C, B, and the second move gives B, C.
void undo_move(App& app, const MoveUndo& move) {
  if (!app.session().project()) return;
  Project& project = *app.session().project();
  Status outcome;
  const Card* anchor = move.former_anchor ? app.session().card(*move.former_anchor) : nullptr;
  if (anchor && anchor->parent == move.former_parent) {
    outcome = project.move_to_anchor(move.card_id, *move.former_anchor, true);
  } else {
    outcome = project.reparent(move.card_id, move.former_parent);
    if (outcome) {
      // Back in the former folder but at its end: put it first, where a missing anchor says it was.
      for (const Card& c : project.list_cards(tessomar_project::Project::Bodies::skip)) {
        // The cards come fresh from the project, as the session's list still predates the
        // reparenting. The node itself is skipped so that it is never its own anchor; if it is
        // alone there, no second move is needed.
        if (c.parent == move.former_parent && c.id != move.card_id) {
          outcome = project.move_to_anchor(move.card_id, c.id, false);
          break;
        }
      }
    }
  }
  app.session().reload();
  if (!outcome) {
    app.flash_err(i18n::trf("toast.undo_failed_reconciled", {{"e", i18n::error_text(outcome.error())}}));
  } else {
    app.flash(i18n::tr("toast.move_undone"));
  }
}

void undo_order(App& app, const OrderUndo& order) {
  if (!app.session().project()) return;
  auto done = app.session().project()->set_order(order.parent, order.former_order);
  app.session().reload();
  if (!done) {
    app.flash_err(i18n::trf("toast.undo_failed_reconciled", {{"e", i18n::error_text(done.error())}}));
  } else {
    app.flash(i18n::tr("toast.order_undone"));
  }
}

}  // namespace tessomar_desktop
