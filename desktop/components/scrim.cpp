/*
 * Gives floating boxes their shadow and puts a layer beneath them that keeps the pointer from what
 * lies under it. `event` handles the pointer before the usual handlers would see it.
 */
#include "desktop/components/scrim.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

void large_shadow(QWidget* box) {
  auto* shadow = new QGraphicsDropShadowEffect(box);
  shadow->setBlurRadius(28);
  shadow->setOffset(0, 8);
  shadow->setColor(QColor(0, 0, 0, 60));
  // The box takes ownership of the effect, and any effect it had before is deleted.
  box->setGraphicsEffect(shadow);
}

Scrim::Scrim(QWidget* parent, const char* id, std::optional<Rgba> colour, std::function<void()> on_press)
    : QWidget(parent), colour_(colour), on_press_(std::move(on_press)) {
  setObjectName(id);
}

bool Scrim::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && on_press_) on_press_();
      // Accepted whichever button it was, so the press does not pass on to the parent.
      event->accept();
      return true;
    // What lies under the scrim never sees the pointer.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      event->accept();
      return true;
    default:
      return QWidget::event(event);
  }
}

void Scrim::paintEvent(QPaintEvent* /*event*/) {
  // Without a colour the scrim is invisible but still takes the pointer.
  if (!colour_) return;
  QPainter painter(this);
  painter.fillRect(rect(), qcolor(*colour_));
}

}  // namespace tessomar_desktop::ui
