#pragma once
// The multi-select bar ("cardbar") above the studio's content while cards are multi-selected: how
// many, what to do next (or why they cannot be combined now), and the clear and combine buttons.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;

namespace ui {
class ElidedLabel;
}

class CardMultiBar : public QWidget {
  Q_OBJECT
 public:
  CardMultiBar(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* count_;
  ui::ElidedLabel* hint_;
  QPushButton* clear_;
  QPushButton* combine_;
};

}  // namespace tessomar_desktop
