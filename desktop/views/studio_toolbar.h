#pragma once
// The studio toolbar: the sidebar expand button while the sidebar is collapsed, back and forward
// through the visited cards, the mode switch, and on the right the save indicator, the button that
// shows the keyboard shortcuts, the share control and the export button. Below a toolbar width of 700 px the groups stop growing and the
// mode switch joins the left group.

#include <QWidget>

#include <array>
#include <optional>

#include "desktop/components/click_label.h"
#include "desktop/look/theme.h"

class QHBoxLayout;

namespace tessomar_desktop {

class App;

class StudioToolbar : public QWidget {
  Q_OBJECT
 public:
  StudioToolbar(QWidget* parent, App& app);
  void render(App& app, const Palette& pal, int viewport_width);

 private:
  ui::ClickLabel* expand_;
  QWidget* left_;
  QWidget* middle_;
  QWidget* right_;
  ui::ClickLabel* back_;
  ui::ClickLabel* forward_;
  QWidget* modes_;
  std::array<ui::ClickLabel*, 3> segments_;
  ui::ClickLabel* save_;
  ui::ClickLabel* help_;
  ui::ClickLabel* share_;
  ui::ClickLabel* export_;
  std::optional<bool> compact_;
};

}  // namespace tessomar_desktop
