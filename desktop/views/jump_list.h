#pragma once
// The jump list over the studio: the query, three tabs, the cards found in titles and in prose,
// the hand-off to the find panel when nothing matches, and the book's card count. Its keys reach
// `App::jump_key` before the query field.

#include <QWidget>

#include <vector>

#include "desktop/look/theme.h"
#include "desktop/views/studio_overlays.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
}

class JumpList : public OverlayFrame {
  Q_OBJECT
 public:
  JumpList(QWidget* parent, App& app);
  void render(App& app, const Palette& pal);

 private:
  QLabel* title_;
  QLabel* hint_;
  std::vector<ui::ClickLabel*> tabs_;
  QVBoxLayout* list_column_;
  // Group headers and card rows, made as needed and reused.
  std::vector<QLabel*> group_titles_;
  std::vector<ui::ClickLabel*> rows_;
  QLabel* empty_;
  ui::ClickLabel* find_exit_;
  QLabel* total_;
};

}  // namespace tessomar_desktop
