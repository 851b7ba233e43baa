#pragma once
// The card tree's row list ("file-tree"): a virtualised list of uniform 28 px rows. Only the rows
// in the visible range have widgets, taken from a small pool and given the element id of the row
// they show ("leaf-<i>", "folder-<i>") as their object name, so a tree of ten thousand cards
// scrolls and filters at the cost of the rows on screen. Keys pressed while the list has the focus
// go to the tree's keys.

#include <QAbstractScrollArea>
#include <QPixmap>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/cards/drag_node.h"
#include "desktop/cards/tree_rows.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop {

class App;
class TreeRowWidget;

class CardTreeList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  CardTreeList(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // The rows the list holds since the last pass.
  const std::vector<data::TreeRow>& rows() const { return rows_; }
  // The box of the row under rename in the tree, while that row is on screen.
  QWidget* rename_slot() const;
  // A 14 px icon in a colour.
  static QPixmap icon(const char* path, const Rgba& colour);
  // The ids of the rows in display order: the order a Shift-click ranges over.
  std::vector<std::string> shown_ids() const;
  // Whether a card is being dragged over the tree: its drop indicator shows only then.
  bool dragging() const { return dragging_; }
  void set_dragging(bool on);
  // The left press on a row, until its release or its drag (see NodePress).
  std::optional<NodePress>& press() { return press_; }
  // Steps that make, a few rows each, the rows a window of its present height shows, hidden until
  // a pass gives them rows to show.
  std::vector<std::function<void()>> warm_up_steps();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The menu key and Shift+F10: the card menu of the row the keys point at, under that row.
  void open_menu_from_keys();

 private:
  // Gives the pool's widgets the rows now in the visible range.
  void lay_out_rows();
  // Makes rows, hidden, until the pool holds `wanted`.
  void grow_pool(std::size_t wanted);

  App* app_;
  Palette pal_{};
  std::vector<data::TreeRow> rows_;
  // The "show_file_ext" preference as the last pass read it: a resize or a scroll between passes
  // lays the rows out again without a read of the store.
  bool show_ext_ = false;
  std::vector<TreeRowWidget*> pool_;
  std::uint64_t scroll_applied_ = 0;
  Generation focus_applied_ = 0;
  bool dragging_ = false;
  std::optional<NodePress> press_;
};

}  // namespace tessomar_desktop
