#pragma once
// The studio's search overlay in its two variants, drawn from one description over one input: the
// command palette (commands, cards by title and the search of the typed words, grouped) and the
// jump list (cards by title and by prose, three tabs, the hand-off to the find panel and the book's
// card count). Its keys reach the jump list's and the palette's handlers before the query field.

#include <QPointer>
#include <QWidget>

#include <vector>

#include "desktop/look/theme.h"
#include "desktop/components/overlay_frame.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessomar_desktop {

namespace jump_view {
struct Group;
struct RowLook;
}  // namespace jump_view

class App;
namespace ui {
class ClickLabel;
class ElidedLabel;
}

class JumpList : public OverlayFrame {
  Q_OBJECT
 public:
  JumpList(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  // One row: its frame (clicked) with an icon, a text and a text at its right end.
  struct Row {
    ui::ClickLabel* frame;
    QLabel* icon;
    ui::ElidedLabel* text;
    QLabel* side;
  };
  Row& row(std::size_t index);
  QLabel* heading(std::size_t index);
  // Lays the groups' headings and rows into the list, reusing the ones made before and hiding the
  // rest; adds each shown item to `items` and answers the row under the cursor.
  QWidget* draw_groups(const std::vector<jump_view::Group>& groups, std::size_t cursor, std::vector<QWidget*>& items);
  void draw_row(Row& r, const jump_view::RowLook& look, bool lit);

  QLabel* title_;
  QLabel* hint_;
  std::vector<ui::ClickLabel*> tabs_;
  QScrollArea* list_;
  QWidget* list_box_;
  QVBoxLayout* list_column_;
  // Group headings and rows, made as needed and reused.
  std::vector<QLabel*> headings_;
  std::vector<Row> rows_;
  QLabel* empty_;
  ui::ClickLabel* find_exit_;
  QLabel* total_;
  std::uint64_t scroll_applied_ = 0;
};

}  // namespace tessomar_desktop
