#include "desktop/components/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPen>

#include "desktop/components/keyboard.h"
#include "desktop/components/text_input.h"
#include "desktop/components/typeset_pages.h"

namespace tessomar_desktop::ui {

QWidget* ring_target(QWidget* focused) {
  if (focused == nullptr || focused->isWindow()) return nullptr;
  for (QWidget* at = focused; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
    if (auto* input = qobject_cast<TextInput*>(at)) {
      if (input->mode() == TextInput::Mode::multi_line || input->mode() == TextInput::Mode::code_editor) return nullptr;
      return input;
    }
  }
  // Typeset pages are read as the editor's text is written: a surface that fills the view is no
  // control to find.
  if (qobject_cast<TypesetPages*>(focused) != nullptr) return nullptr;
  // A container that only holds the keyboard while nothing inside it does is no control to find.
  if ((focused->focusPolicy() & Qt::TabFocus) == 0) return nullptr;
  return focused;
}

FocusRing::FocusRing(QWidget* root)
    : QWidget(root->parentWidget() != nullptr ? root->parentWidget() : root), root_(root), colour_(Qt::blue) {
  setObjectName("focus-ring");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  qApp->installEventFilter(this);
}

void FocusRing::set_colour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void FocusRing::ring(QWidget* target) {
  ringed_ = target;
  follow();
}

void FocusRing::follow() {
  if (!ringed_ || !root_ || !ringed_->isVisible() || !root_->isAncestorOf(ringed_)) {
    hide();
    return;
  }
  // Only the surface that has the keyboard shows where it is: a dialog or menu shown over the
  // control owns the window's keys, and the ring drawn above every widget would stand on it. The
  // control keeps its ring for when the surface closes.
  if (const QWidget* modal = shown_modal(ringed_->window(), ringed_); modal != nullptr && !modal->isAncestorOf(ringed_)) {
    hide();
    return;
  }
  // Only the part of the control its ancestors let show: a row half scrolled away is ringed where
  // it is seen.
  const QRect seen = ringed_->visibleRegion().boundingRect();
  if (seen.isEmpty()) {
    hide();
    return;
  }
  setGeometry(QRect(ringed_->mapTo(parentWidget(), seen.topLeft()), seen.size()));
  raise();
  show();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget == nullptr || widget != QApplication::focusWidget() || !root_ || !root_->isAncestorOf(widget)) break;
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // The window's return keeps the ring the focus had.
      if (reason == Qt::ActiveWindowFocusReason) break;
      // A control the author pointed at needs no ring to be found; nor does one the window moved
      // the focus to after a pointer action.
      // The toolkit gives a Tab reason also when it moves the focus on from a control it hid;
      // that is no step the author took.
      const bool tabbed = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !focus_hidden_;
      focus_hidden_ = false;
      const bool by_keyboard = tabbed || reason == Qt::ShortcutFocusReason || (reason == Qt::OtherFocusReason && keyboard_);
      ring(by_keyboard ? ring_target(widget) : nullptr);
      break;
    }
    case QEvent::KeyPress:
      keyboard_ = true;
      focus_hidden_ = false;
      break;
    case QEvent::MouseButtonPress:
      keyboard_ = false;
      focus_hidden_ = false;
      break;
    case QEvent::FocusOut: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && QApplication::focusWidget() == nullptr) {
        ring(nullptr);
      }
      break;
    }
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: {
      auto* widget = qobject_cast<QWidget*>(watched);
      // The toolkit sends the hide before it moves the focus on from the hidden control.
      if (event->type() == QEvent::Hide && widget != nullptr && !widget->isWindow()) {
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && (focused == widget || widget->isAncestorOf(focused))) focus_hidden_ = true;
      }
      if (widget != nullptr && widget != this && ringed_ && (widget == ringed_ || widget->isAncestorOf(ringed_))) follow();
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour_);
  pen.setWidth(kWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const qreal inset = kWidth / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
  // A line of the background inside the ring keeps it apart from a control filled in the ring's
  // own colour (the red primary button), where the ring alone would not show.
  if (!halo_.isValid()) return;
  QPen halo(halo_);
  halo.setWidth(kHaloWidth);
  painter.setPen(halo);
  const qreal in = kWidth + kHaloWidth / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(in, in, -in, -in), 3, 3);
}

void FocusRing::set_halo(const QColor& colour) {
  if (halo_ == colour) return;
  halo_ = colour;
  update();
}

}  // namespace tessomar_desktop::ui
