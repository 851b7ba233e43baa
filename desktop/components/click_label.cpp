#include "desktop/components/click_label.h"

#include <QMouseEvent>

namespace tessomar_desktop::ui {

ClickLabel::ClickLabel(QWidget* parent, const char* id) : QLabel(parent) {
  if (id != nullptr) setObjectName(id);
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_Hover);
}

void ClickLabel::set_style(const QString& sheet) { ui::set_style(this, sheet); }

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && handler_) {
    // The handler may change what this label shows; keep a copy while it runs.
    auto handler = handler_;
    handler();
  }
}

void set_style(QWidget* w, const QString& sheet) {
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

}  // namespace tessomar_desktop::ui
