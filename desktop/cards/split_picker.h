#pragma once
// The split picker: the ways of cutting the card in the editor (by its headings, its paragraphs,
// its sentences), one row each, its label over its hint. Up and Down move the row holding the
// keyboard, Enter and Space split by it.

#include <array>

#include "desktop/components/overlay_frame.h"
#include "desktop/look/theme.h"

class QLabel;

namespace tessomar_desktop {

class App;

namespace ui {
class ClickLabel;
}  // namespace ui

class SplitPicker : public OverlayFrame {
  Q_OBJECT
 public:
  SplitPicker(QWidget* parent, App& app);
  void render(const Palette& pal);

 private:
  QLabel* title_;
  std::array<ui::ClickLabel*, 3> rows_{};
};

}  // namespace tessomar_desktop
