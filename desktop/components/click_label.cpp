/*
 * Turns a left press and release on a label into one handler call, and holds helpers that skip
 * pixmap and stacking changes already in effect.
 */
#include "desktop/components/click_label.h"

#include <algorithm>

#include <QCursor>
#include <QMouseEvent>

namespace tessomar_desktop::ui {

ClickLabel::ClickLabel(QWidget* parent, const char* id) : QLabel(parent) {
  if (id != nullptr) setObjectName(id);
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_Hover);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  // Accepting keeps the press from going on to the parent, so the release comes back to this
  // label.
  event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the label and let go outside does not count as a click.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && handler_) {
    // The handler may change what this label shows; keep a copy while it runs.
    auto handler = handler_;
    handler();
  }
}

void set_pixmap(QLabel* label, const QPixmap& pixmap) {
  // Equal keys mean the same pixmap contents; an identical picture built separately has another
  // key and is set again.
  if (label->pixmap().cacheKey() != pixmap.cacheKey()) label->setPixmap(pixmap);
}

void raise_in_order(const std::vector<QWidget*>& widgets) {
  const auto stacked = [&] {
    for (auto it = widgets.begin(); it != widgets.end(); ++it) {
      QWidget* parent = (*it)->parentWidget();
      // The widgets after this one under the same parent lie above it, at the top.
      const auto above = std::count_if(it + 1, widgets.end(), [parent](QWidget* w) { return w->parentWidget() == parent; });
      const QObjectList& siblings = parent->children();
      // With children x, b, c and widgets b, c, b has one above it and must sit at index 3 - 1 - 1
      // = 1.
      if (siblings.size() <= above || siblings[siblings.size() - 1 - above] != *it) return false;
    }
    return true;
  };
  if (stacked()) return;
  // Each raise puts its widget on top, so going in list order leaves the last one highest.
  for (QWidget* w : widgets) w->raise();
}

QPointF pointer_in_window(const QWidget* w) { return w->window()->mapFromGlobal(QCursor::pos()).toPointF(); }

}  // namespace tessomar_desktop::ui
