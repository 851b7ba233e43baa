// The cards feature's own life: following its inputs, starting afresh with each project and
// dropping what points to cards gone after a fresh reading of the list.

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "desktop/app/app.h"
#include "desktop/app/choices.h"
#include "desktop/cards/cards.h"
#include "desktop/cards/nav_history.h"
#include "desktop/cards/node_action.h"
#include "desktop/components/text_input.h"
#include "desktop/save/save.h"
#include "desktop/session/card_list.h"
#include "desktop/session/load.h"
#include "desktop/session/session.h"

namespace tessomar_desktop::cards {

namespace {

// An id that is already empty stays empty; one that is set survives only if the fresh list still
// holds it.
void clear_if_gone(std::optional<std::string>& id, const std::unordered_set<std::string>& ids) {
  if (id && !ids.count(*id)) id.reset();
}

}  // namespace

Cards::Cards(App& app) : Feature(app) {
  tree_search_input_ = app.make_input(
      {"tree_search_input", "tree.search_placeholder", TextInput::Mode::single_line, 1, 1, true});
  rename_input_ = app.make_input({"rename_input", "tree.rename_placeholder", TextInput::Mode::single_line, 1, 1, true});
  // Typing passes on the status chip already chosen, so a new search text narrows the tree without
  // dropping that filter.
  subscriptions_.push_back(QObject::connect(tree_search_input_, &TextInput::changed, &app, [this] {
    set_tree_filters(tree_search_input_->text(), state_.tree_status_filter);
    changed();
  }));
  // Enter and loss of focus both commit. When one rename triggers both, the second commit finds
  // nothing pending and does nothing.
  subscriptions_.push_back(
      QObject::connect(rename_input_, &TextInput::enter_pressed, &app, [this] { commit_rename(); }));
  subscriptions_.push_back(QObject::connect(rename_input_, &TextInput::blurred, &app, [this] { commit_rename(); }));
}

// The connections have the App as their context while their lambdas capture this object, so its
// end alone would not break them. Left connected, a later signal from an input would call into a
// destroyed object.
Cards::~Cards() {
  for (const QMetaObject::Connection& connection : subscriptions_) QObject::disconnect(connection);
}

void Cards::reset_for_project() {
  App& a = app();
  // The project being installed, if any: what it kept of the tree comes back with it.
  const LoadedProject* loaded = a.session().installing();
  // The input is emptied before the filter fields: should that fire its changed signal, the
  // handler would still pass on the former status, and the resets below then have the last word.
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
  // With no project being installed `loaded` is null, and this field and the three after it fall
  // back to none, empty or closed.
  state_.work_root_id = loaded ? loaded->work_root : std::nullopt;
  state_.selected_id = loaded ? loaded->selected : std::nullopt;
  state_.collapsed_ids = loaded ? loaded->collapsed : std::unordered_set<std::string>{};
  state_.trash_open = loaded && loaded->trash_open;
  // Read again with the list's next reading, off the open's path.
  state_.restorable_combos.clear();

  clear_nav_history();
  if (loaded && loaded->editing) remember_recent(*loaded->editing);

  // The former project's entries go even when the trash node is closed, since only an open one is
  // read again here.
  state_.trash.cards.clear();
  state_.trash.cards_page = 0;
  if (state_.trash_open) refresh_trash();
  changed();
}

void Cards::on_cards_replaced() {
  const session::Session& opened = app().session();
  if (!opened.project()) return;
  state_.work_root_id = opened.project()->work_root();

  // The ids are gathered once into a set, so each check below is a lookup and not a walk over the
  // whole list.
  std::unordered_set<std::string> ids;
  ids.reserve(opened.state().list.size());
  for (const Card& c : opened.state().list) ids.insert(c.id);
  clear_if_gone(state_.selected_id, ids);
  clear_if_gone(state_.tree_cursor_id, ids);
  // The project row can be renamed too, but its id is no card's, so it is exempt from the check;
  // otherwise any fresh reading would cancel a rename of the project.
  if (state_.renaming && state_.renaming->first != kRootId && !ids.count(state_.renaming->first)) {
    state_.renaming.reset();
  }

  const std::size_t folded = state_.collapsed_ids.size();
  std::erase_if(state_.collapsed_ids, [&ids](const std::string& id) { return !ids.count(id); });
  // Erasing can only shrink the set, so an equal size means nothing changed and the write is
  // skipped. With five folds and one folder gone, four remain and the state is written.
  if (state_.collapsed_ids.size() != folded) persist_tree_state();
  std::erase_if(state_.multi_selected_ids, [&ids](const std::string& id) { return !ids.count(id); });

  state_.restorable_combos = opened.project()->restorable_combines();

  // A range cannot outlive its anchor: with the anchor card gone the whole record goes, otherwise
  // only the held ids that are gone are removed.
  if (state_.range_anchor) {
    if (ids.count(state_.range_anchor->anchor_id)) {
      std::erase_if(state_.range_anchor->held, [&ids](const std::string& id) { return !ids.count(id); });
    } else {
      state_.range_anchor.reset();
    }
  }
}

void Cards::screen_changed(Screen from, Screen to) {
  // The caret is read on the way out of the studio, whatever screen comes next.
  if (from == Screen::studio) remember_editor_caret();
  if (to == Screen::trash || (to == Screen::studio && state_.trash_open)) refresh_trash();
}

void Cards::after_install(const std::optional<std::string>& id, const std::string& /*text*/) {
  if (id) restore_caret(*id);
}

void Cards::after_rescan(bool /*manual*/, bool list_replaced) {
  if (list_replaced && state_.trash_open) refresh_trash();
}

void Cards::keep_in_tree(const std::string& id) {
  if (tree_filter_on() && !tree_shows(id)) clear_tree_filters();
  // Tested again rather than as an else, because the line above may just have cleared the filter;
  // the folders then have to unfold for the row to exist. Under a filter that already shows the
  // node, the folds stay as they are.
  if (!tree_filter_on()) {
    state_.tree_folded = false;
    unfold_to(id);
  }
  scroll_tree_to(id);
  changed();
}

void Cards::unfold_to(const std::string& id) {
  data::unfold_ancestors(app().session().state().list, state_.collapsed_ids, id);
}

void Cards::set_selected(const std::string& id) { state_.selected_id = id; }

void Cards::record_visit(const std::optional<std::string>& left, const std::string& id) {
  remember_recent(id);
  // A step through the history also opens a card; recording it would alter the very stacks being
  // walked.
  if (!state_.nav.in_progress) nav::fork_record(state_.nav.back, state_.nav.forward, left, id);
}

namespace {

// The bookkeeping entry that carries the caret of the card left last over a restart: the caret in
// characters, a space, the card's id.
std::string stored_caret_key(const App& app) {
  // Needs an open project, as it dereferences it unchecked. Both callers first return when
  // `cursor_memory_key` gives none.
  return "last_caret:" + session::root_key(app.session().project()->root());
}

}  // namespace

void Cards::remember_caret(const std::string& id, std::size_t caret) {
  const std::optional<std::pair<std::string, std::string>> key = cursor_memory_key(id);
  if (!key) return;
  state_.caret_memory[*key] = caret;
  // The map keeps a caret per card, but this entry is a single one per project root and is
  // overwritten each time. Leaving card a at 40 and then b at 7 leaves "7 b" stored, so after a
  // restart only b has a caret.
  store_bookkeeping(app(), stored_caret_key(app()), std::to_string(caret) + " " + id);
}

std::optional<std::size_t> Cards::remembered_caret(const std::string& id) const {
  const std::optional<std::pair<std::string, std::string>> key = cursor_memory_key(id);
  if (!key) return std::nullopt;
  std::optional<std::size_t> caret;
  if (const auto it = state_.caret_memory.find(*key); it != state_.caret_memory.end()) {
    // A caret in memory wins; the stored entry is consulted only for a card without one in this
    // run.
    caret = it->second;
  } else if (const std::optional<std::string> stored = app().pref(stored_caret_key(app()))) {
    // Written by remember_caret; anything else in the entry is no caret.
    const std::size_t space = stored->find(' ');
    std::size_t chars = 0;
    // Without a space `find` gives npos, so the end is clamped to the text's size to keep the
    // pointer in range; the test below then rejects the entry.
    const char* digits_end = stored->data() + std::min(space, stored->size());
    const auto [end, error] = std::from_chars(stored->data(), digits_end, chars);
    // The number must fill everything before the first space and the rest must be this very id.
    // For card c7, "128 c7" gives 128, while "12x c7" stops at the x and "128 c8" names another
    // card, so both give none.
    if (space != std::string::npos && error == std::errc() && end == digits_end && stored->substr(space + 1) == id) {
      caret = chars;
    }
  }
  // A remembered 0 counts as none, since the start of the text needs no restoring.
  if (!caret || *caret == 0) return std::nullopt;
  return caret;
}

void Cards::remember_editor_caret() {
  if (const std::optional<std::string>& id = app().save().state().editing_id) remember_caret(*id, app().editor()->caret_char());
}

void Cards::restore_caret(const std::string& id) {
  if (const std::optional<std::size_t> caret = remembered_caret(id)) app().editor()->place_caret_at_char(*caret);
}

// Has to run while the outgoing project is still open, because the caret is filed under the open
// project's root.
void Cards::before_project_change() { remember_editor_caret(); }

void Cards::set_work_root(const std::optional<std::string>& id) { state_.work_root_id = id; }

void Cards::drop_multi_select() {
  state_.multi_selected_ids.clear();
  state_.range_anchor.reset();
}

}  // namespace tessomar_desktop::cards
