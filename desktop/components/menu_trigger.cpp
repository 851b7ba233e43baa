/*
 * Builds the hover-revealed menu trigger, the empty-state block and the drag label. dots_trigger
 * ties a trigger to its row or tile by installing it as an event filter there, so the owner's
 * Enter and Leave events drive the trigger's opacity.
 */
#include "desktop/components/menu_trigger.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"

namespace tessomar_desktop::ui {

QString dots_group(std::string_view prefix, std::string_view id) {
  return qs(prefix) + "-dotsgrp-" + qs(id);
}

DotsTrigger::DotsTrigger(QWidget* parent, const QString& group, std::function<void()> on_press)
    : QLabel(QStringLiteral("⋯"), parent), opacity_(new QGraphicsOpacityEffect(this)), on_press_(std::move(on_press)) {
  setTextFormat(Qt::PlainText);
  setProperty("hover_group", group);
  // Opacity hides the mark without hiding the widget, so the layout doesn't shift on hover.
  opacity_->setOpacity(0.0);
  setGraphicsEffect(opacity_);
}

void DotsTrigger::set_group_hovered(bool hovered) {
  hovered_ = hovered;
  opacity_->setOpacity(hovered ? 1.0 : 0.0);
}

void DotsTrigger::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  // Accepting the left press keeps it from passing on to the row or tile behind.
  event->accept();
  if (on_press_) on_press_();
}

// The events are only observed and still reach the owner. Moving the pointer onto a child such as
// the trigger sends the owner no Leave, so the mark stays visible.
bool DotsTrigger::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) set_group_hovered(true);
  if (event->type() == QEvent::Leave) set_group_hovered(false);
  return QLabel::eventFilter(watched, event);
}

// For prefix "row" and id "7", both widgets carry the group "row-dotsgrp-7" and the trigger is
// named "row-dots-7". The owner is the trigger's parent and deletes it.
DotsTrigger* dots_trigger(QWidget* group_owner, std::string_view prefix, std::string_view id, std::function<void()> on_press) {
  const QString group = dots_group(prefix, id);
  group_owner->setProperty("hover_group", group);
  auto* trigger = new DotsTrigger(group_owner, group, std::move(on_press));
  trigger->setObjectName(qs(prefix) + "-dots-" + qs(id));
  set_role(trigger, "kit-dots");
  text_tooltip(trigger, "common.more");
  group_owner->installEventFilter(trigger);
  return trigger;
}

QWidget* empty_state(QWidget* parent, const QString& title, const QString& hint) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setSpacing(9);
  column->setAlignment(Qt::AlignCenter);
  auto* head = new QLabel(title, box);
  head->setTextFormat(Qt::PlainText);
  head->setAlignment(Qt::AlignCenter);
  set_role(head, "kit-empty-title");
  auto* sub = new QLabel(hint, box);
  sub->setTextFormat(Qt::PlainText);
  sub->setAlignment(Qt::AlignCenter);
  set_role(sub, "kit-empty-hint");
  column->addWidget(head);
  column->addWidget(sub);
  return box;
}

DragGhost::DragGhost(const QString& title, QWidget* parent) : QLabel(title, parent) {
  setTextFormat(Qt::PlainText);
  set_role(this, "kit-drag-ghost");
}

}  // namespace tessomar_desktop::ui
