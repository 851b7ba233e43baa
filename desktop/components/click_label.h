#pragma once
// A label that runs a handler on a plain left click: the base of the small custom buttons (close
// icons, copy glyphs, text buttons, pager buttons). It takes no keys and is no Tab stop unless a
// caller makes it one. Its text is always plain text.

#include <QLabel>

#include <functional>
#include <vector>

namespace tessomar_desktop::ui {

class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ClickLabel(QWidget* parent = nullptr, const char* id = nullptr);
  // Replaces the click handler; an empty handler makes the label inert.
  void on_click(std::function<void()> handler) { handler_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> handler_;
  bool pressed_ = false;
};

// Shows `pixmap` on `label` unless it shows that picture already: QLabel repaints and lays out
// again on every setPixmap, even of the picture it has.
void set_pixmap(QLabel* label, const QPixmap& pixmap);
// Stacks `widgets` each above the one before it and above their other siblings, leaving the
// stacking alone when it is so already: every raise that moves a visible widget repaints it.
void raise_in_order(const std::vector<QWidget*>& widgets);
// The pointer in the coordinates of `w`'s window root, where the menu a click opens is anchored.
QPointF pointer_in_window(const QWidget* w);

}  // namespace tessomar_desktop::ui
