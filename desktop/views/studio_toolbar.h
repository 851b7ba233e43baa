#pragma once
// The studio toolbar: the sidebar expand button while the sidebar is collapsed, back and forward
// through the visited cards, the mode switch, and on the right the save indicator, the button that
// shows the keyboard shortcuts, the share control and the export button. Below a toolbar width of 700 px the groups stop growing and the
// mode switch joins the left group, its segments closing up; where the row still finds no room,
// the help button, then the history pair, the share control and the export button leave the row,
// one at a time, for the list of a "⋯" button, so that the mode switch always shows whole.

#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "desktop/components/click_label.h"
#include "desktop/look/theme.h"

class QHBoxLayout;

namespace tessomar_desktop {

class App;

class StudioToolbar : public QWidget {
  Q_OBJECT
 public:
  StudioToolbar(QWidget* parent, App& app);
  // `compact`: the row takes its compact form (studio::toolbar_compact of the laid-out studio).
  void render(const App& app, const Palette& pal, bool compact);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Moves the help button, the history pair, the share control and the export button, in that
  // order, into the "⋯" button's list until the row fits its width.
  void fit();
  // The width `w` asks for, from the size hints of the widgets it shows: those of `gone` count as
  // hidden and the "⋯" button as shown when `gone` holds any; the help button, the history pair,
  // a wanted share control and the export button count as shown otherwise. A stretch takes no
  // room and the spacing lies between shown widgets only, as a box layout places them.
  int wanted_width(const QWidget* w, const std::vector<const QWidget*>& gone) const;

  ui::ClickLabel* expand_;
  QWidget* left_;
  QWidget* middle_;
  QWidget* right_;
  QWidget* history_;
  ui::ClickLabel* back_;
  ui::ClickLabel* forward_;
  QWidget* modes_;
  std::array<ui::ClickLabel*, 3> segments_;
  ui::ClickLabel* save_;
  ui::ClickLabel* help_;
  ui::ClickLabel* share_;
  ui::ClickLabel* more_;
  ui::ClickLabel* export_;
  std::optional<bool> compact_;
  // A book is open, so the share button belongs in the row when there is room for it.
  bool share_wanted_ = false;
};

}  // namespace tessomar_desktop
