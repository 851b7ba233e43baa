// The card tree's view state: its rows, keyboard cursor, scrolling, folds and filters.

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

using cards::Cards;

namespace {

bool is_folder(const Card& c) { return c.kind == tessomar_project::NodeKind::folder; }

// Keeps row order. Each row holds an index into the session's list, so the rows must come from the
// list as it is now.
std::vector<std::string> row_ids(const App& app, const std::vector<data::TreeRow>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const data::TreeRow& r : rows) ids.push_back(app.session().state().list[r.index].id);
  return ids;
}

}  // namespace

// The rows as shown, which the cursor, scrolling and top-row lookups all measure against.
// Unfiltered, they follow collapsed_ids; filtered, they are the matches and collapsed_ids is not
// consulted. The fold of the root (tree_folded) is not applied here, so callers test it
// themselves.
std::vector<data::TreeRow> Cards::tree_rows() const {
  if (!tree_filter_on()) {
    return data::unfiltered_rows(app().session().state().list, app().session().state().list_index.visible_rows(app().session().state().list, app().session().state().list_revision, state_.collapsed_ids));
  }
  const std::string query = tessomar_common::utf8::to_lower(tessomar_common::utf8::trim(state_.tree_query));
  // A query of nothing but spaces is empty after trimming and skips the card lookup. The local
  // `holders` also keeps the found set alive while filtered() uses it through a plain pointer.
  const session::Session::Holders holders = query.empty() ? session::Session::Holders{} : app().session().cards_holding(query);
  return data::match_rows(state_.filter_memo.filtered(app().session().state().list, app().session().state().list_revision,
                                                      state_.tree_query, state_.tree_status_filter, holders.found.get(),
                                                      holders.current));
}

bool Cards::tree_all_folded() const {
  return app().session().state().list_index.all_collapsed(app().session().state().list, app().session().state().list_revision, state_.collapsed_ids);
}

bool Cards::tree_filter_on() const { return data::tree_filtered(state_.tree_query, state_.tree_status_filter); }

// The stored cursor may name a row that is folded away, filtered out or gone. Keys that act on a
// node go through here, so they do not touch one the user cannot see.
std::optional<std::string> Cards::tree_cursor_target() const {
  if (!tree_filter_on() && state_.tree_folded) return std::nullopt;
  if (!state_.tree_cursor_id || !tree_shows(*state_.tree_cursor_id)) return std::nullopt;
  return state_.tree_cursor_id;
}

bool Cards::tree_shows(const std::string& id) const { return data::row_of(app().session().state().list, tree_rows(), id).has_value(); }

std::optional<std::string> Cards::tree_top_node() const {
  // Whole-number division picks the row at the top edge even when it is partly scrolled off; a
  // negative offset counts as 0.
  const std::size_t k = static_cast<std::size_t>(std::max(state_.tree_scroll_y, 0) / data::kTreeRowHeight);
  const std::vector<data::TreeRow> rows = tree_rows();
  if (k >= rows.size()) return std::nullopt;
  return app().session().state().list[rows[k].index].id;
}

void Cards::scroll_tree_to(const std::string& id) {
  if (!tree_filter_on() && state_.tree_folded) return;
  const std::optional<std::size_t> k = data::row_of(app().session().state().list, tree_rows(), id);
  if (!k) return;
  // The request number rises every time, so asking for the same row twice still makes two
  // different requests. tree_scroll_y is left alone here.
  state_.tree_scroll = {state_.tree_scroll.request + 1, *k, false};
}

// Puts the row of `id` at the top, or that of `fallback` if `id` has no row; with neither, nothing
// moves.
void Cards::scroll_tree_to_top_row(const std::string& id, const std::string& fallback) {
  const std::vector<data::TreeRow> rows = tree_rows();
  std::optional<std::size_t> k = data::row_of(app().session().state().list, rows, id);
  if (!k) k = data::row_of(app().session().state().list, rows, fallback);
  if (!k) return;
  state_.tree_scroll = {state_.tree_scroll.request + 1, *k, true};
  // Set at once, without waiting for on_tree_scrolled(), so that tree_top_node() already answers
  // with this row.
  state_.tree_scroll_y = static_cast<int>(*k) * data::kTreeRowHeight;
}

void Cards::on_tree_scrolled(int y) { state_.tree_scroll_y = y; }

// Returns whether the key was used. It is refused during a rename, while a card menu is open, and
// for Left and Right under a filter.
bool Cards::tree_key(TreeKey key, bool repeat) {
  if (state_.renaming || app().shell().menus().get<CardMenu>()) return false;
  const bool filtered = tree_filter_on();
  switch (key) {
    case TreeKey::up:
    case TreeKey::down:
    case TreeKey::home:
    case TreeKey::end: {
      // With the root folded no rows are on show, so the key is used up without moving the cursor.
      if (!filtered && state_.tree_folded) return true;
      const std::vector<std::string> ids = row_ids(app(), tree_rows());
      std::optional<std::string> next;
      if (key == TreeKey::home || key == TreeKey::end) {
        if (!ids.empty()) next = key == TreeKey::home ? ids.front() : ids.back();
      } else {
        next = logic::tree_cursor_step(ids, state_.tree_cursor_id, key == TreeKey::down);
      }
      // At either end the step is none, which leaves the cursor and the scroll position as they
      // are.
      if (next && next != state_.tree_cursor_id) {
        scroll_tree_to(*next);
        state_.tree_cursor_id = next;
        changed();
      }
      return true;
    }
    case TreeKey::left:
    case TreeKey::right: {
      // Folds have no effect on filtered rows, so there is nothing here to open or close.
      if (filtered) return false;
      const std::optional<std::string> target = tree_cursor_target();
      const Card* node = target ? app().session().card(*target) : nullptr;
      // A folder without children is passed as no folder, so Left on it goes to the parent instead
      // of folding it. On an open folder with children the first Left folds and the next goes to
      // the parent.
      const logic::SideStep step =
          logic::tree_side_step(target, node && is_folder(*node) && data::parents_with_kids(app().session().state().list).count(node->id),
                                target && state_.collapsed_ids.count(*target), node ? node->parent : std::nullopt,
                                key == TreeKey::right);
      switch (step.kind) {
        case logic::SideStep::Kind::expand:
          state_.collapsed_ids.erase(step.id);
          persist_tree_state();
          break;
        case logic::SideStep::Kind::collapse:
          state_.collapsed_ids.insert(step.id);
          persist_tree_state();
          break;
        case logic::SideStep::Kind::to_parent:
          scroll_tree_to(step.id);
          state_.tree_cursor_id = step.id;
          break;
        case logic::SideStep::Kind::nothing:
          return true;
      }
      changed();
      return true;
    }
    case TreeKey::enter:
      // Held keys repeat; Enter and Space act on the first press only, so a rename or an opening
      // is not started over and over.
      if (!repeat) {
        if (const std::optional<std::string> target = tree_cursor_target()) start_rename(*target, false);
      }
      return true;
    case TreeKey::space:
      if (!repeat) {
        if (const std::optional<std::string> target = tree_cursor_target()) {
          scroll_tree_to(*target);
          app().frame().requests().open_node(*target);
        }
      }
      return true;
  }
  return false;
}

void Cards::clear_multi_select() {
  // Returning early spares a changed() when nothing is held. Below, the range anchor itself stays
  // and only its held ids are dropped.
  if (state_.multi_selected_ids.empty() && (!state_.range_anchor || state_.range_anchor->held.empty())) return;
  state_.multi_selected_ids.clear();
  if (state_.range_anchor) state_.range_anchor->held.clear();
  changed();
}

void Cards::click_tree_row(const std::string& id, bool alt) {
  // Focus and cursor move ahead of the branches, so the arrow keys go on from this row after an
  // Alt-click too.
  state_.tree_focus_request += 1;
  state_.tree_cursor_id = id;
  const Card* node = app().session().card(id);
  if (!node) return;
  // An Alt-click keeps the card beside the one being written instead of replacing it.
  if (alt && !is_folder(*node)) {
    app().frame().requests().open_ref_card(id);
    return;
  }
  clear_multi_select();
  // Under a filter a click on a folder only opens it: a fold would not show in the matches, yet
  // would change the tree behind them.
  if (is_folder(*node) && !tree_filter_on()) toggle_collapse(id);
  app().frame().requests().open_node(id);
  changed();
}

void Cards::click_tree_root() {
  state_.tree_focus_request += 1;
  // tree_folded has no effect while a filter is on, so it is left as it was; the selection and the
  // book's scope are reset either way.
  if (!tree_filter_on()) state_.tree_folded = !state_.tree_folded;
  state_.selected_id.reset();
  scope_book_to(std::nullopt);
  app().frame().set_mode(StudioMode::wall);
  changed();
}

void Cards::toggle_collapse(const std::string& id) {
  // Only nodes with children enter collapsed_ids here, so click_tree_row() can pass any folder.
  if (!data::parents_with_kids(app().session().state().list).count(id)) return;
  // Read before the fold changes the rows. Putting the same node back on top afterwards keeps the
  // view from jumping; if the fold hides that node, no scroll is requested.
  const std::optional<std::string> top = tree_top_node();
  // erase() returns 0 when the id was not collapsed, and only then is it added.
  if (!state_.collapsed_ids.erase(id)) state_.collapsed_ids.insert(id);
  persist_tree_state();
  if (top) scroll_tree_to_top_row(*top, *top);
  changed();
}

// Does not call changed(); the methods here that use it do so after their own updates.
void Cards::set_tree_filters(const std::string& text, const std::optional<std::string>& status) {
  const bool was = tree_filter_on();
  const bool will = data::tree_filtered(text, status);
  // Only the step from unfiltered to filtered records the top row; a further letter typed must not
  // replace it with a row of the matches. It has to run before the query is stored, because
  // tree_top_node() reads the rows through the current filter.
  if (!was && will) state_.tree_top_before_filter = tree_top_node();
  state_.tree_query = text;
  state_.tree_status_filter = status;
  if (will) {
    state_.tree_scroll = {state_.tree_scroll.request + 1, 0, true};
    state_.tree_scroll_y = 0;
  } else if (was) {
    // Taken out as it is used, so each remembered position is returned to once. If that node has
    // no row now, the scroll stays.
    const std::optional<std::string> top = std::exchange(state_.tree_top_before_filter, std::nullopt);
    if (top) scroll_tree_to_top_row(*top, *top);
  }
}

void Cards::clear_tree_filters() {
  set_tree_filters({}, std::nullopt);
  // The input holds its own text and has to be emptied along with the stored query.
  tree_search_input_->clear();
  state_.status_chips_open = false;
  changed();
}

void Cards::pick_status_chip(const std::optional<std::string>& status) {
  std::optional<std::string> next = status;
  // Picking the chip that is already active turns the status filter off; picking none does so too.
  if (status && state_.tree_status_filter == status) next.reset();
  set_tree_filters(state_.tree_query, next);
  state_.status_chips_open = false;
  changed();
}

void Cards::toggle_status_chips() {
  state_.status_chips_open = !state_.status_chips_open;
  changed();
}

void Cards::clear_status_filter() {
  set_tree_filters(state_.tree_query, std::nullopt);
  changed();
}

void Cards::toggle_all_folders() {
  // Decided before collapsed_ids is rewritten: if everything is folded the set is emptied,
  // otherwise it is filled from default_collapsed().
  const bool all_folded = tree_all_folded();
  clear_tree_filters();
  if (all_folded) {
    state_.collapsed_ids.clear();
  } else {
    state_.collapsed_ids = data::default_collapsed(app().session().state().list);
  }
  state_.tree_folded = false;
  state_.tree_cursor_id.reset();
  clear_multi_select();
  // Comes after clear_tree_filters(), which may have asked for the row shown before filtering;
  // this later request sends the tree to its first row instead.
  state_.tree_scroll = {state_.tree_scroll.request + 1, 0, true};
  state_.tree_scroll_y = 0;
  persist_tree_state();
  changed();
}

void Cards::reveal_editing_card() {
  if (!app().save().state().editing_id) return;
  const std::string id = *app().save().state().editing_id;
  // The filter, the root's fold and the folded ancestors are all undone before scroll_tree_to(),
  // which looks for the card among the rows on show and does nothing if it is not there.
  clear_tree_filters();
  state_.tree_folded = false;
  data::unfold_ancestors(app().session().state().list, state_.collapsed_ids, id);
  scroll_tree_to(id);
  state_.tree_cursor_id = id;
  changed();
}

void Cards::toggle_trash_node() {
  state_.trash_open = !state_.trash_open;
  // The list is read on opening only; closing needs no fresh copy.
  if (state_.trash_open) refresh_trash();
  persist_tree_state();
  changed();
}

}  // namespace tessomar_desktop
