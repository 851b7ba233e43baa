#pragma once
// The import result dialog in the studio's overlay layer: every record of the last import that
// explains itself, in a list of fixed-height rows that builds only the rows in view.

#include <QWidget>

#include <cstdint>

#include "desktop/look/theme.h"

class QLabel;
class QListView;

namespace tessomar_desktop {

class App;
class OverlayFrame;
class ImportRowsModel;
class ImportRowDelegate;
namespace ui {
class ClickLabel;
}

class ImportResultDialog : public QWidget {
  Q_OBJECT
 public:
  ImportResultDialog(QWidget* parent, App& app);
  void render(const App& app, const Palette& pal);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  OverlayFrame* frame_;
  QLabel* title_;
  QListView* list_;
  ImportRowsModel* model_;
  ImportRowDelegate* delegate_;
  ui::ClickLabel* close_;
  std::uint64_t scroll_applied_ = 0;
};

}  // namespace tessomar_desktop
