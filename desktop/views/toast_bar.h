#pragma once
// The toast bar: the one current toast in an inverted bar 28 px above the window's bottom edge,
// with the copy and dismiss controls of an error, the note of a failed copy and the undo control
// of a pending undo offer.

#include <QWidget>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"

class QLabel;

namespace tessomar_desktop {

class App;

class ToastBar : public QWidget {
  Q_OBJECT
 public:
  ToastBar(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);
  // Places the bar in `area` (the root's rectangle): centred, at most 560 px wide.
  void place(const QRect& area);

 private:
  QLabel* message_;
  QLabel* copy_failed_;
  ui::ClickLabel* copy_;
  ui::ClickLabel* dismiss_;
  ui::ClickLabel* undo_;
};

}  // namespace tessomar_desktop
