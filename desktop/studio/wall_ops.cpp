// The card wall: which cards it shows, keeping the author's place when the column count changes,
// and what a click on a tile does.

#include "desktop/app/app.h"
#include "desktop/session/session.h"
#include "desktop/studio/wall_geometry.h"

namespace tessomar_desktop {

std::vector<std::size_t> App::wall_positions() const {
  return studio::wall_positions(session().state().list, studio.wall_folder_id, cards.tree_status_filter);
}

std::vector<std::string> App::wall_ids() const {
  std::vector<std::string> out;
  for (std::size_t at : wall_positions()) out.push_back(session().state().list[at].id);
  return out;
}

std::optional<std::uint64_t> App::place_wall(std::uint64_t columns, double scroll_y) {
  const std::optional<std::uint64_t> row =
      studio::wall_anchor_row(wall_positions().size(), studio.wall_columns, columns, scroll_y);
  studio.wall_columns = columns;
  if (row) studio.wall_scroll = {studio.wall_scroll.request + 1, *row};
  return row;
}

void App::click_wall_tile(const std::string& id, bool toggle, bool range, bool alt) {
  if (card_clicked(id, toggle, range, wall_ids())) return;
  const Card* node = session().card(id);
  if (node == nullptr) return;
  if (alt && node->kind != tessomar_project::NodeKind::folder) {
    open_ref_card(id);
    return;
  }
  select(id);
  notify();
}

}  // namespace tessomar_desktop
