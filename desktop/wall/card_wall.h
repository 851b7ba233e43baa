#pragma once
// The card wall: the cards of one folder as fixed-size tiles in a grid. Only the tiles of the rows
// in view exist as widgets, taken from a pool and named after their card's place in the card list
// ("wall{n}"), so a folder of thousands of cards costs what one screen costs. The header's count
// and buttons sit in the content header; the wall draws the grid or, with no cards, the empty wall.

#include <QAbstractScrollArea>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/cards/drag_node.h"
#include "desktop/look/theme.h"
#include "desktop/wall/wall_geometry.h"

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;
class WallTile;

// The grid: a scroll area whose viewport holds the pooled tiles.
class WallGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  WallGrid(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // The tile widget of the card at `position` in the card list, while its row is in view.
  WallTile* tile_at(std::size_t position) const;
  // Moves the keyboard from the tile of the card at `from` to the next or previous tile, or to the
  // one a row below or above, scrolling it into view; nothing past the wall's ends.
  void focus_step(std::size_t from, int step, bool by_row);
  // The left press on a tile, until its release or its drag (see NodePress).
  std::optional<NodePress>& press() { return press_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Lays the tiles of the rows in view out and fills them; the rest go back to the pool.
  void place_tiles();
  // Sizes every tile to the height its lines take in the fonts the window draws them in.
  void measure_tiles();
  int row_height() const { return tile_height_ + wall::kTileGap; }
  App* app_;
  Palette pal_{};
  std::vector<std::size_t> positions_;
  std::uint64_t columns_ = 1;
  int tile_height_ = wall::kTileLeastHeight;
  std::uint64_t scroll_applied_ = 0;
  bool rendering_ = false;
  std::unordered_map<std::size_t, WallTile*> shown_;
  std::vector<WallTile*> pool_;
  std::optional<NodePress> press_;
};

class CardWall : public QWidget {
  Q_OBJECT
 public:
  CardWall(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // The count beside the title and the buttons of the wall's header, laid out by the content header.
  QLabel* header_count() const { return count_; }
  QWidget* header_controls() const { return controls_; }
  WallGrid* grid() const { return grid_; }

 private:
  QWidget* controls_;
  QLabel* count_;
  QPushButton* merge_;
  QPushButton* new_card_;
  QPushButton* new_folder_;
  WallGrid* grid_;
  QWidget* empty_;
  QLabel* empty_title_;
  QLabel* empty_hint_;
  QPushButton* empty_new_;
};

}  // namespace tessomar_desktop
