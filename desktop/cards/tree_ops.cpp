// The card tree's view state: its rows, keyboard cursor, scrolling, folds and filters.

#include <algorithm>

#include "common/utf8.h"
#include "desktop/app/app.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/cards/tree_cursor.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

bool is_folder(const Card& c) { return c.kind == tessomar_project::NodeKind::folder; }

std::vector<std::string> row_ids(const App& app, const std::vector<data::TreeRow>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const data::TreeRow& r : rows) ids.push_back(app.session().state().list[r.index].id);
  return ids;
}

}  // namespace

std::vector<data::TreeRow> App::tree_rows() const {
  if (!tree_filter_on()) {
    return data::unfiltered_rows(session().state().list, session().state().list_index.visible_rows(session().state().list, session().state().list_revision, cards.collapsed_ids));
  }
  return data::match_rows(cards.filter_memo.filtered(session().state().list, session().state().list_revision, cards.tree_query, cards.tree_status_filter));
}

bool App::tree_all_folded() const {
  return session().state().list_index.all_collapsed(session().state().list, session().state().list_revision, cards.collapsed_ids);
}

bool App::tree_filter_on() const { return data::tree_filtered(cards.tree_query, cards.tree_status_filter); }

std::optional<std::string> App::tree_cursor_target() const {
  if (!tree_filter_on() && cards.tree_folded) return std::nullopt;
  if (!cards.tree_cursor_id || !tree_shows(*cards.tree_cursor_id)) return std::nullopt;
  return cards.tree_cursor_id;
}

bool App::tree_shows(const std::string& id) const { return data::row_of(session().state().list, tree_rows(), id).has_value(); }

std::optional<std::string> App::tree_top_node() const {
  const std::size_t k = static_cast<std::size_t>(std::max(cards.tree_scroll_y, 0) / data::kTreeRowHeight);
  const std::vector<data::TreeRow> rows = tree_rows();
  if (k >= rows.size()) return std::nullopt;
  return session().state().list[rows[k].index].id;
}

void App::scroll_tree_to(const std::string& id) {
  if (!tree_filter_on() && cards.tree_folded) return;
  const std::optional<std::size_t> k = data::row_of(session().state().list, tree_rows(), id);
  if (!k) return;
  cards.tree_scroll = {cards.tree_scroll.request + 1, *k, false};
}

void App::scroll_tree_to_top_row(const std::string& id, const std::string& fallback) {
  const std::vector<data::TreeRow> rows = tree_rows();
  std::optional<std::size_t> k = data::row_of(session().state().list, rows, id);
  if (!k) k = data::row_of(session().state().list, rows, fallback);
  if (!k) return;
  cards.tree_scroll = {cards.tree_scroll.request + 1, *k, true};
  cards.tree_scroll_y = static_cast<int>(*k) * data::kTreeRowHeight;
}

void App::on_tree_scrolled(int y) { cards.tree_scroll_y = y; }

bool App::tree_key(TreeKey key, bool repeat) {
  if (cards.renaming || shell().menus().get<CardMenu>()) return false;
  const bool filtered = tree_filter_on();
  switch (key) {
    case TreeKey::up:
    case TreeKey::down:
    case TreeKey::home:
    case TreeKey::end: {
      if (!filtered && cards.tree_folded) return true;
      const std::vector<std::string> ids = row_ids(*this, tree_rows());
      std::optional<std::string> next;
      if (key == TreeKey::home || key == TreeKey::end) {
        if (!ids.empty()) next = key == TreeKey::home ? ids.front() : ids.back();
      } else {
        next = logic::tree_cursor_step(ids, cards.tree_cursor_id, key == TreeKey::down);
      }
      if (next && next != cards.tree_cursor_id) {
        scroll_tree_to(*next);
        cards.tree_cursor_id = next;
        notify();
      }
      return true;
    }
    case TreeKey::left:
    case TreeKey::right: {
      if (filtered) return false;
      const std::optional<std::string> target = tree_cursor_target();
      const Card* node = target ? session().card(*target) : nullptr;
      const logic::SideStep step =
          logic::tree_side_step(target, node && is_folder(*node) && data::parents_with_kids(session().state().list).count(node->id),
                                target && cards.collapsed_ids.count(*target), node ? node->parent : std::nullopt,
                                key == TreeKey::right);
      switch (step.kind) {
        case logic::SideStep::Kind::expand:
          cards.collapsed_ids.erase(step.id);
          persist_tree_state();
          break;
        case logic::SideStep::Kind::collapse:
          cards.collapsed_ids.insert(step.id);
          persist_tree_state();
          break;
        case logic::SideStep::Kind::to_parent:
          scroll_tree_to(step.id);
          cards.tree_cursor_id = step.id;
          break;
        case logic::SideStep::Kind::nothing:
          return true;
      }
      notify();
      return true;
    }
    case TreeKey::enter:
      if (!repeat) {
        if (const std::optional<std::string> target = tree_cursor_target()) start_rename(*target, false);
      }
      return true;
    case TreeKey::space:
      if (!repeat) {
        if (const std::optional<std::string> target = tree_cursor_target()) {
          scroll_tree_to(*target);
          studio().select(*target);
        }
      }
      return true;
  }
  return false;
}

void App::clear_multi_select() {
  if (cards.multi_selected_ids.empty() && (!cards.range_anchor || cards.range_anchor->held.empty())) return;
  cards.multi_selected_ids.clear();
  if (cards.range_anchor) cards.range_anchor->held.clear();
  notify();
}

void App::click_tree_row(const std::string& id, bool alt) {
  cards.tree_focus_request += 1;
  cards.tree_cursor_id = id;
  const Card* node = session().card(id);
  if (!node) return;
  // An Alt-click keeps the card beside the one being written instead of replacing it.
  if (alt && !is_folder(*node)) {
    studio().open_ref_card(id);
    return;
  }
  clear_multi_select();
  if (is_folder(*node) && !tree_filter_on()) toggle_collapse(id);
  studio().select(id);
  notify();
}

void App::click_tree_root() {
  cards.tree_focus_request += 1;
  if (!tree_filter_on()) cards.tree_folded = !cards.tree_folded;
  cards.selected_id.reset();
  studio().scope_book_to(std::nullopt);
  studio().set_mode(StudioMode::wall);
  notify();
}

void App::toggle_collapse(const std::string& id) {
  if (!data::parents_with_kids(session().state().list).count(id)) return;
  const std::optional<std::string> top = tree_top_node();
  if (!cards.collapsed_ids.erase(id)) cards.collapsed_ids.insert(id);
  persist_tree_state();
  if (top) scroll_tree_to_top_row(*top, *top);
  notify();
}

void App::set_tree_filters(const std::string& text, const std::optional<std::string>& status) {
  const bool was = tree_filter_on();
  const bool will = data::tree_filtered(text, status);
  if (!was && will) cards.tree_top_before_filter = tree_top_node();
  cards.tree_query = text;
  cards.tree_status_filter = status;
  if (will) {
    cards.tree_scroll = {cards.tree_scroll.request + 1, 0, true};
    cards.tree_scroll_y = 0;
  } else if (was) {
    const std::optional<std::string> top = std::exchange(cards.tree_top_before_filter, std::nullopt);
    if (top) scroll_tree_to_top_row(*top, *top);
  }
}

void App::clear_tree_filters() {
  set_tree_filters({}, std::nullopt);
  inputs.tree_search_input->clear();
  cards.status_chips_open = false;
  notify();
}

void App::pick_status_chip(const std::optional<std::string>& status) {
  std::optional<std::string> next = status;
  if (status && cards.tree_status_filter == status) next.reset();
  set_tree_filters(cards.tree_query, next);
  cards.status_chips_open = false;
  notify();
}

void App::toggle_status_chips() {
  cards.status_chips_open = !cards.status_chips_open;
  notify();
}

void App::clear_status_filter() {
  set_tree_filters(cards.tree_query, std::nullopt);
  notify();
}

void App::toggle_all_folders() {
  const bool all_folded = tree_all_folded();
  clear_tree_filters();
  if (all_folded) {
    cards.collapsed_ids.clear();
  } else {
    cards.collapsed_ids = data::default_collapsed(session().state().list);
  }
  cards.tree_folded = false;
  cards.tree_cursor_id.reset();
  clear_multi_select();
  cards.tree_scroll = {cards.tree_scroll.request + 1, 0, true};
  cards.tree_scroll_y = 0;
  persist_tree_state();
  notify();
}

void App::reveal_editing_card() {
  if (!save().state().editing_id) return;
  const std::string id = *save().state().editing_id;
  clear_tree_filters();
  cards.tree_folded = false;
  data::unfold_ancestors(session().state().list, cards.collapsed_ids, id);
  scroll_tree_to(id);
  cards.tree_cursor_id = id;
  notify();
}

void App::toggle_trash_node() {
  cards.trash_open = !cards.trash_open;
  if (cards.trash_open) refresh_trash();
  persist_tree_state();
  notify();
}

}  // namespace tessomar_desktop
