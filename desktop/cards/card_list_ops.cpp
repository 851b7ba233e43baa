// Installing a fresh card list and reconciling every card-keyed piece of window state with it.

#include <algorithm>

#include "common/card_format.h"
#include "desktop/app/app.h"
#include "desktop/cards/card_list.h"
#include "desktop/cards/node_action.h"
#include "desktop/cards/reload_after_edit.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

void clear_if_gone(std::optional<std::string>& id, const std::unordered_set<std::string>& ids) {
  if (id && !ids.count(*id)) id.reset();
}

// The card menu and the status menu close when their card is gone.
void close_if_gone(shell::Shell& window_shell, const std::unordered_set<std::string>& ids) {
  const CardMenu* card_menu = window_shell.menus().get<CardMenu>();
  const StatusMenu* status_menu = window_shell.menus().get<StatusMenu>();
  if ((card_menu && card_menu->target && !ids.count(*card_menu->target)) ||
      (status_menu && !ids.count(status_menu->card_id))) {
    window_shell.close_popups();
  }
}

}  // namespace

void App::reload_with_cards(std::vector<Card> fresh) {
  if (!session.project) return;
  // The edited card's title, for a recovery copy of unsaved text should the card be gone.
  const Card* edited_before = editor.dirty && editor.editing_id ? card(*editor.editing_id) : nullptr;
  const std::string edited_title = edited_before ? edited_before->title : std::string();
  cards.list = std::move(fresh);
  cards.list_revision += 1;
  cards.bodies_pending = false;
  cards.work_root_id = session.project->work_root();

  const bool was_editing = editor.editing_id.has_value();

  std::unordered_set<std::string> ids;
  ids.reserve(cards.list.size());
  for (const Card& c : cards.list) ids.insert(c.id);
  for (std::optional<std::string>* field :
       {&editor.editing_id, &cards.selected_id, &cards.tree_cursor_id}) {
    clear_if_gone(*field, ids);
  }
  if (cards.renaming && cards.renaming->first != kRootId && !ids.count(cards.renaming->first)) cards.renaming.reset();
  close_if_gone(shell(), ids);

  const std::size_t folded = cards.collapsed_ids.size();
  std::erase_if(cards.collapsed_ids, [&ids](const std::string& id) { return !ids.count(id); });
  if (cards.collapsed_ids.size() != folded) persist_tree_state();
  std::erase_if(cards.multi_selected_ids, [&ids](const std::string& id) { return !ids.count(id); });

  cards.restorable_combos = session.project->restorable_combines();

  if (cards.range_anchor) {
    if (ids.count(cards.range_anchor->anchor_id)) {
      std::erase_if(cards.range_anchor->held, [&ids](const std::string& id) { return !ids.count(id); });
    } else {
      cards.range_anchor.reset();
    }
  }

  if (was_editing && !editor.editing_id) {
    if (editor.dirty) keep_recovery_copy(edited_title);
    editor.dirty = false;
    editor.baseline_sha.reset();
    editor.save_note.reset();
    editor.conflict_disk_text.reset();
    editor.save_state = SaveState::clean;
  }
  tell(&Feature::on_cards_replaced);
}

void App::reload() {
  if (!session.project) return;
  reload_with_cards(session.project->list_cards());
}

void reload_after_tree_edit(App& app) {
  const bool was_editing = app.editor.editing_id.has_value();
  app.reload();
  if (was_editing && !app.editor.editing_id) app.clear_editor();
}

const Card* App::card(const std::string& id) const {
  return cards.list_index.find(cards.list, cards.list_revision, id);
}

std::optional<std::string> App::active_parent() const {
  if (studio().state().mode == StudioMode::wall) return studio().state().wall_folder_id;
  if (!editor.editing_id) return std::nullopt;
  const Card* edited = card(*editor.editing_id);
  return edited ? edited->parent : std::nullopt;
}

bool App::editing_is_file() const {
  if (!editor.editing_id) return false;
  const Card* edited = card(*editor.editing_id);
  return edited && edited->kind == tessomar_project::NodeKind::file;
}

}  // namespace tessomar_desktop
