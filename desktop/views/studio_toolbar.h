#pragma once
// The studio toolbar: the sidebar expand button while the sidebar is collapsed, back and forward
// through the visited cards, the mode switch, and on the right the save indicator, the button that
// shows the keyboard shortcuts, the share control and the export button. Below a toolbar width of 700 px the groups stop growing and the
// mode switch joins the left group, its segments closing up; where the row still finds no room,
// the help button and then the history pair give way (keys reach both), so that the mode switch
// and the export button always show whole.

#include <QWidget>

#include <array>
#include <initializer_list>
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
  void render(const App& app, const Palette& pal, int viewport_width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Shows or hides the help button, the history pair and the share button as the row's width
  // allows, in that order; keys reach the first two and the project menu the share panel.
  void fit();
  // The width `w` asks for, from the size hints of the widgets it shows (`gone` counted as hidden,
  // the help button, the history pair and a wanted share button as shown otherwise): a stretch
  // takes no room and the spacing lies between shown widgets only, as a box layout places them.
  int wanted_width(const QWidget* w, std::initializer_list<const QWidget*> gone) const;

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
  ui::ClickLabel* export_;
  std::optional<bool> compact_;
  // A book is open, so the share button belongs in the row when there is room for it.
  bool share_wanted_ = false;
};

}  // namespace tessomar_desktop
