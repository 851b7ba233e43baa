// The card wall: which cards it shows, keeping the author's place when the column count changes,
// and what a click on a tile does.

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/wall_geometry.h"

namespace tessomar_desktop::studio {

std::vector<std::size_t> Studio::wall_positions() const {
  const App& a = app();
  return studio::wall_positions(a.session().state().list, state_.wall_folder_id, a.cards().state().tree_status_filter);
}

std::vector<std::string> Studio::wall_ids() const {
  std::vector<std::string> out;
  for (std::size_t at : wall_positions()) out.push_back(app().session().state().list[at].id);
  return out;
}

std::optional<std::uint64_t> Studio::place_wall(std::uint64_t columns, double scroll_y, int row_height) {
  // A resize the wall's widget gets after the studio has left the wall (an open, an unload, another
  // mode) measures a wall no one sees; the wall shown next is measured for itself.
  if (state_.mode != StudioMode::wall) return std::nullopt;
  const std::optional<std::uint64_t> row =
      studio::wall_anchor_row(wall_positions().size(), state_.wall_columns, columns, scroll_y, row_height);
  state_.wall_columns = columns;
  if (row) state_.wall_scroll = {state_.wall_scroll.request + 1, *row};
  return row;
}

void Studio::click_wall_tile(const std::string& id, bool toggle, bool range, bool alt) {
  App& a = app();
  if (a.cards().card_clicked(id, toggle, range, wall_ids())) return;
  const Card* node = a.session().card(id);
  if (node == nullptr) return;
  if (alt && node->kind != tessomar_project::NodeKind::folder) {
    open_ref_card(id);
    return;
  }
  select(id);
  a.notify();
}

}  // namespace tessomar_desktop::studio
