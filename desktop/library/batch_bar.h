#pragma once
// The projects page's batch move: the bar of a non-empty selection (its count or the running
// text, clearing, moving to the trash and the hint), and the receipt of the last batch with one
// line per project that could not be moved, its close icon and the retry button.

#include <QString>
#include <QWidget>

#include "desktop/components/colours.h"
#include "desktop/components/drawn_from.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
}

class BatchBar : public QWidget {
  Q_OBJECT
 public:
  BatchBar(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QWidget* bar_;
  QLabel* count_;
  QPushButton* clear_;
  QPushButton* trash_;
  QLabel* how_;
  QWidget* receipt_;
  QLabel* summary_;
  ui::ClickLabel* dismiss_;
  QVBoxLayout* failures_;
  QPushButton* retry_;
  // What the rows of the failures were drawn from.
  ui::DrawnFrom failures_drawn_;
};

}  // namespace tessomar_desktop
