#pragma once
// The studio's project switcher: a transparent scrim over the studio that closes it on a left
// press, and a popup at the top left listing recent projects (the open one marked and first when
// the library's first rows lack it), the library's loading state, and the way to all projects.

#include <QPointer>
#include <QWidget>

#include <vector>

#include "desktop/components/click_label.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop {

class App;

class SwitcherPopup : public QWidget {
  Q_OBJECT
 public:
  SwitcherPopup(QWidget* parent, App& app);
  void render(const App& app);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  QWidget* scrim_;
  QWidget* box_;
  QLabel* header_;
  QVBoxLayout* rows_;
  std::vector<ui::ClickLabel*> row_widgets_;
  QLabel* empty_;
  ui::ClickLabel* retry_;
  QWidget* divider_;
  ui::ClickLabel* all_;
};

}  // namespace tessomar_desktop
