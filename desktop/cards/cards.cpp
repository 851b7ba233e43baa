// The cards feature's own life: following its inputs, starting afresh with each project and
// dropping what points to cards gone after a fresh reading of the list.

#include <algorithm>
#include <unordered_set>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/nav_history.h"
#include "desktop/cards/node_action.h"
#include "desktop/components/text_input.h"
#include "desktop/session/card_list.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::cards {

namespace {

void clear_if_gone(std::optional<std::string>& id, const std::unordered_set<std::string>& ids) {
  if (id && !ids.count(*id)) id.reset();
}

}  // namespace

Cards::Cards(App& app) : Feature(app) {
  tree_search_input_ = app.make_input(
      {"tree_search_input", "tree.search_placeholder", TextInput::Mode::single_line, 1, 1, true});
  rename_input_ = app.make_input({"rename_input", "tree.rename_placeholder", TextInput::Mode::single_line, 1, 1, true});
  subscriptions_.push_back(QObject::connect(tree_search_input_, &TextInput::changed, &app, [this] {
    set_tree_filters(tree_search_input_->text(), state_.tree_status_filter);
    this->app().notify();
  }));
  subscriptions_.push_back(
      QObject::connect(rename_input_, &TextInput::enter_pressed, &app, [this] { commit_rename(); }));
  subscriptions_.push_back(QObject::connect(rename_input_, &TextInput::blurred, &app, [this] { commit_rename(); }));
}

Cards::~Cards() {
  for (const QMetaObject::Connection& connection : subscriptions_) QObject::disconnect(connection);
}

void Cards::reset_for_project() {
  App& a = app();
  // The project being installed, if any: what it kept of the tree comes back with it.
  const LoadedProject* loaded = a.session().installing();
  a.cards().tree_search_input()->clear();
  state_.tree_query.clear();
  state_.tree_status_filter.reset();
  state_.tree_top_before_filter.reset();
  state_.tree_folded = false;
  state_.tree_cursor_id.reset();
  state_.renaming.reset();
  state_.drop_target.reset();
  state_.multi_selected_ids.clear();
  state_.range_anchor.reset();
  state_.merge_undo_card.reset();
  state_.last_trashed.reset();
  state_.work_root_id = loaded ? loaded->work_root : std::nullopt;
  state_.selected_id = loaded ? loaded->selected : std::nullopt;
  state_.collapsed_ids = loaded ? loaded->collapsed : std::unordered_set<std::string>{};
  state_.trash_open = loaded && loaded->trash_open;
  // Read again with the list's next reading, off the open's path.
  state_.restorable_combos.clear();

  clear_nav_history();
  if (loaded && loaded->editing) remember_recent(*loaded->editing);

  state_.trash.cards.clear();
  state_.trash.cards_page = 0;
  if (state_.trash_open) refresh_trash();
}

void Cards::on_cards_replaced() {
  const session::Session& opened = app().session();
  if (!opened.project()) return;
  state_.work_root_id = opened.project()->work_root();

  std::unordered_set<std::string> ids;
  ids.reserve(opened.state().list.size());
  for (const Card& c : opened.state().list) ids.insert(c.id);
  clear_if_gone(state_.selected_id, ids);
  clear_if_gone(state_.tree_cursor_id, ids);
  if (state_.renaming && state_.renaming->first != kRootId && !ids.count(state_.renaming->first)) {
    state_.renaming.reset();
  }

  const std::size_t folded = state_.collapsed_ids.size();
  std::erase_if(state_.collapsed_ids, [&ids](const std::string& id) { return !ids.count(id); });
  if (state_.collapsed_ids.size() != folded) persist_tree_state();
  std::erase_if(state_.multi_selected_ids, [&ids](const std::string& id) { return !ids.count(id); });

  state_.restorable_combos = opened.project()->restorable_combines();

  if (state_.range_anchor) {
    if (ids.count(state_.range_anchor->anchor_id)) {
      std::erase_if(state_.range_anchor->held, [&ids](const std::string& id) { return !ids.count(id); });
    } else {
      state_.range_anchor.reset();
    }
  }
}

void Cards::screen_changed(Screen /*from*/, Screen to) {
  if (to == Screen::trash || (to == Screen::studio && state_.trash_open)) refresh_trash();
}

void Cards::keep_in_tree(const std::string& id) {
  if (tree_filter_on() && !tree_shows(id)) clear_tree_filters();
  if (!tree_filter_on()) {
    state_.tree_folded = false;
    unfold_to(id);
  }
  scroll_tree_to(id);
  app().notify();
}

void Cards::unfold_to(const std::string& id) {
  data::unfold_ancestors(app().session().state().list, state_.collapsed_ids, id);
}

void Cards::set_selected(const std::string& id) { state_.selected_id = id; }

void Cards::record_visit(const std::optional<std::string>& left, const std::string& id) {
  remember_recent(id);
  if (!state_.nav.in_progress) nav::fork_record(state_.nav.back, state_.nav.forward, left, id);
}

void Cards::remember_caret(const std::string& id, std::size_t caret) {
  if (std::optional<std::pair<std::string, std::string>> key = cursor_memory_key(id)) state_.caret_memory[*key] = caret;
}

std::optional<std::size_t> Cards::remembered_caret(const std::string& id) const {
  const std::optional<std::pair<std::string, std::string>> key = cursor_memory_key(id);
  if (!key) return std::nullopt;
  const auto it = state_.caret_memory.find(*key);
  if (it == state_.caret_memory.end() || it->second == 0) return std::nullopt;
  return it->second;
}

void Cards::set_work_root(const std::optional<std::string>& id) { state_.work_root_id = id; }

void Cards::drop_multi_select() {
  state_.multi_selected_ids.clear();
  state_.range_anchor.reset();
}

}  // namespace tessomar_desktop::cards
