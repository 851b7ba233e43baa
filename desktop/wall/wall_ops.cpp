// The card wall: which cards it shows, keeping the author's place when the column count changes,
// and what a click on a tile does.

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/frame/frame.h"
#include "desktop/session/session.h"
#include "desktop/wall/wall.h"
#include "desktop/wall/wall_geometry.h"

namespace tessomar_desktop::wall {

std::vector<std::size_t> Wall::positions() const {
  const App& a = app();
  return wall::wall_positions(a.session().state().list, state_.folder_id, a.cards().state().tree_status_filter);
}

std::vector<std::string> Wall::ids() const {
  std::vector<std::string> out;
  for (std::size_t at : positions()) out.push_back(app().session().state().list[at].id);
  return out;
}

void Wall::show_folder(const std::optional<std::string>& folder) {
  state_.folder_id = folder;
  state_.scroll = {state_.scroll.request + 1, 0};
  // A remembered column count would re-anchor the old scroll position on the first layout.
  state_.columns.reset();
}

std::optional<std::string> Wall::folder_for_selection() const {
  // A selection the tree lost counts as none.
  const App& a = app();
  if (!a.cards().state().selected_id) return std::nullopt;
  const Card* chosen = a.session().card(*a.cards().state().selected_id);
  if (chosen == nullptr) return std::nullopt;
  if (chosen->kind == tessomar_project::NodeKind::folder) return chosen->id;
  return chosen->parent;
}

std::optional<std::uint64_t> Wall::place(std::uint64_t columns, double scroll_y, int row_height) {
  // A resize the wall's widget gets after the studio has left the wall (an open, an unload, another
  // mode) measures a wall no one sees; the wall shown next is measured for itself.
  if (app().frame().state().mode != StudioMode::wall) return std::nullopt;
  const std::optional<std::uint64_t> row =
      wall::wall_anchor_row(positions().size(), state_.columns, columns, scroll_y, row_height);
  state_.columns = columns;
  if (row) state_.scroll = {state_.scroll.request + 1, *row};
  return row;
}

void Wall::click_tile(const std::string& id, bool toggle, bool range, bool alt) {
  App& a = app();
  if (a.cards().card_clicked(id, toggle, range, ids())) return;
  const Card* node = a.session().card(id);
  if (node == nullptr) return;
  if (alt && node->kind != tessomar_project::NodeKind::folder) {
    a.frame().requests().open_ref_card(id);
    return;
  }
  a.frame().requests().open_node(id);
  a.notify();
}

void Wall::reset_for_project() { show_folder(std::nullopt); }

void Wall::on_cards_replaced() {
  if (state_.folder_id && app().session().card(*state_.folder_id) == nullptr) state_.folder_id.reset();
}

void Wall::mode_changed(StudioMode /*from*/, StudioMode to) {
  if (to == StudioMode::wall) show_folder(folder_for_selection());
}

}  // namespace tessomar_desktop::wall
