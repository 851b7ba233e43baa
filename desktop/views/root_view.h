#pragma once
// The root frame of the window: the shell (or sign-in page) beneath, the in-window overlays above
// it, stacked in their fixed order at every render pass.

#include <QWidget>

class QLabel;

namespace tessomar_desktop {

class App;

class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(QWidget* parent = nullptr);
  void render(App& app);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* shell_;
  QLabel* brand_;
  QWidget* overlays_;
};

}  // namespace tessomar_desktop
