#pragma once
// The studio's opening state: which folder is being opened, and a button that cancels the open.
// Shown while an open is in flight.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessomar_desktop {

class App;

class OpeningView : public QWidget {
  Q_OBJECT
 public:
  OpeningView(QWidget* parent, App& app);
  void render(const App& app);

 private:
  QLabel* title_;
  QLabel* hint_;
  QPushButton* cancel_;
};

}  // namespace tessomar_desktop
