#pragma once
// The card wall, the studio's wall mode: the cards of one folder as tiles, which folder that is,
// the column count it was laid out with and where it is scrolled, and what a click on a tile does.
// The studio chooses the folder shown as it enters the wall or opens a folder; what the wall needs
// of the studio (whether it is the mode shown, opening a node, the reference card) it asks through
// the cards' view of the studio.
//
// Every operation runs on the UI thread and asks for a render pass itself where it says nothing
// else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/feature.h"
#include "desktop/wall/wall_state.h"

namespace tessomar_desktop::wall {

class Wall : public Feature {
 public:
  explicit Wall(App& app) : Feature(app) {}

  const WallState& state() const { return state_; }

  // The children of the wall's folder in tree order, narrowed by the tree's status filter.
  std::vector<std::size_t> positions() const;
  std::vector<std::string> ids() const;
  // The wall shows `folder` (none: the top level) from the top of its grid. No pass is asked for.
  void show_folder(const std::optional<std::string>& folder);
  // The folder the wall shows for the tree's selection: the selected folder, a selected card's
  // folder, else the top level.
  std::optional<std::string> folder_for_selection() const;
  // The wall was laid out with `columns` columns in rows `row_height` high, scrolled `scroll_y`
  // down (the wall view tells on a resize): records the count and gives the row to scroll to the
  // top when the count changed.
  std::optional<std::uint64_t> place(std::uint64_t columns, double scroll_y, int row_height);
  // A click on a tile: Ctrl toggles and Shift takes a range of the multi-selection; Alt on a card
  // opens it as the reference card; otherwise the node opens.
  void click_tile(const std::string& id, bool toggle, bool range, bool alt);

  // Another project shows its top level from the top.
  void reset_for_project() override;
  // A folder the fresh reading no longer holds gives way to the top level.
  void on_cards_replaced() override;
  // Entering the wall shows the tree's selection from the top of the grid.
  void mode_changed(StudioMode from, StudioMode to) override;

 private:
  friend struct test_access::StateAccess;

  WallState state_;
};

}  // namespace tessomar_desktop::wall
