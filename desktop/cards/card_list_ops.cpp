// Installing a fresh card list and reconciling every card-keyed piece of window state with it.

#include <algorithm>

#include "common/fs.h"
#include "common/utf8.h"
#include "desktop/app/app.h"
#include "workspace/store.h"

namespace tessomar_desktop {

namespace {

void clear_if_gone(std::optional<std::string>& id, const std::unordered_set<std::string>& ids) {
  if (id && !ids.count(*id)) id.reset();
}

void close_if_gone(MenuAnchor& menu, const std::unordered_set<std::string>& ids) {
  if (menu.open && menu.target && !ids.count(*menu.target)) menu = MenuAnchor{};
}

}  // namespace

void App::reload_with_cards(std::vector<Card> fresh) {
  if (!project) return;
  cards = std::move(fresh);
  work_root_id = project->work_root();
  nav_known.clear();
  for (const Card& c : cards) {
    if (c.kind == "file") nav_known.insert(c.id);
  }

  // The book preview no longer shows the project; an answer still in flight is dropped.
  stale_page_images.insert(stale_page_images.end(), book_page_images.begin(), book_page_images.end());
  book_page_images.clear();
  book_links.clear();
  book_words = 0;
  book_preview_stale = true;
  book_preview_running = false;
  book_preview_generation += 1;

  const bool was_editing = editing_id.has_value();
  if (studio_overlay == StudioOverlay::command_palette) cmdk_cursor = cmdk_enabled_idx().value_or(0);

  std::unordered_set<std::string> ids;
  ids.reserve(cards.size());
  for (const Card& c : cards) ids.insert(c.id);
  for (std::optional<std::string>* field :
       {&editing_id, &selected_id, &wall_folder_id, &tree_cursor_id, &ref_card_id}) {
    clear_if_gone(*field, ids);
  }
  if (renaming && !ids.count(renaming->first)) renaming.reset();
  clear_if_gone(book_scope_id, ids);
  close_if_gone(card_menu, ids);
  close_if_gone(status_menu, ids);

  const std::size_t folded = collapsed_ids.size();
  std::erase_if(collapsed_ids, [&ids](const std::string& id) { return !ids.count(id); });
  if (collapsed_ids.size() != folded) persist_tree_state();
  std::erase_if(multi_selected_ids, [&ids](const std::string& id) { return !ids.count(id); });

  restorable_combos = project->restorable_combines();

  if (range_anchor) {
    if (ids.count(range_anchor->anchor_id)) {
      std::erase_if(range_anchor->held, [&ids](const std::string& id) { return !ids.count(id); });
    } else {
      range_anchor.reset();
    }
  }

  if (!ref_card_id) {
    ref_card_text.clear();
    ref_switch_open = false;
    ref_switch_query.clear();
  } else if (const Card* ref = card(*ref_card_id); ref && ref->body != ref_card_text) {
    ref_card_text = ref->body;
  }

  if (body_preview_open && editing_id) {
    const Card* edited = card(*editing_id);
    if (edited && edited->format == "typ" &&
        card_preview_of != std::make_pair(edited->id, edited->body)) {
      card_preview_stale = true;
    }
  }

  if (was_editing && !editing_id) {
    dirty = false;
    baseline_sha.reset();
    conflict_disk_sha.reset();
    conflict_disk_text.reset();
    save_state = SaveState::clean;
    body_preview_open = false;
  }
}

void App::reload() {
  if (!project) return;
  reload_with_cards(project->list_cards());
}

const Card* App::card(const std::string& id) const {
  const auto it = std::find_if(cards.begin(), cards.end(), [&id](const Card& c) { return c.id == id; });
  return it == cards.end() ? nullptr : &*it;
}

std::optional<std::string> App::active_parent() const {
  if (studio_mode == StudioMode::wall) return wall_folder_id;
  if (!editing_id) return std::nullopt;
  const Card* edited = card(*editing_id);
  return edited ? edited->parent : std::nullopt;
}

bool App::editing_is_file() const {
  if (!editing_id) return false;
  const Card* edited = card(*editing_id);
  return edited && edited->kind == "file";
}

void App::persist_tree_state() {
  if (!project) return;
  std::string joined;
  for (const std::string& id : collapsed_ids) {
    if (!joined.empty()) joined.push_back('\n');
    joined += id;
  }
  const std::string root = tessomar_common::utf8::lossy(project->root().string());
  (void)tessomar_workspace::pref_set("tree_collapsed:" + root, joined);
}

}  // namespace tessomar_desktop
