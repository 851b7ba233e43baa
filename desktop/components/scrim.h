#pragma once
// What floats over the window: the large shadow of its boxes, and the scrim under them.

#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/look/theme.h"

namespace tessomar_desktop::ui {

// The large shadow of a box that floats over the window: menus, popups and dialogs.
void large_shadow(QWidget* box);

// A scrim: a layer over its parent, painted in one colour (none for popups), that swallows every
// pointer event and runs its handler on a press of the left button. Other buttons do nothing.
class Scrim : public QWidget {
  Q_OBJECT
 public:
  Scrim(QWidget* parent, const char* id, std::optional<Rgba> colour, std::function<void()> on_press);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Rgba> colour_;
  std::function<void()> on_press_;
};

}  // namespace tessomar_desktop::ui
