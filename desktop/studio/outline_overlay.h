#pragma once
// The outline over the studio: the headings of the card in the editor, the one holding the caret
// ticked. The editor keeps the keyboard; while the outline is open its keys reach
// `App::outline_key` first.

#include <QPointer>
#include <QWidget>

#include <vector>

#include "desktop/components/overlay_frame.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;
namespace ui {
class ClickLabel;
}

class OutlineOverlay : public OverlayFrame {
  Q_OBJECT
 public:
  OutlineOverlay(QWidget* parent, App& app);
  void render(const App& app);

 private:
  // The window this view's controls act on.
  QPointer<App> owner_;
  QLabel* title_;
  ui::ClickLabel* close_;
  QWidget* list_;
  std::vector<ui::ClickLabel*> rows_;
};

}  // namespace tessomar_desktop
