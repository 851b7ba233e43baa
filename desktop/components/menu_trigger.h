#pragma once
// Three small view pieces several screens draw alike: the hover-only "⋯" trigger of a row's or
// tile's context menu, the empty-state block, and the label under the pointer while a card is
// dragged. Their looks come from the theme, texts from the caller; none keeps state of its own.

#include <QColor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>

#include "desktop/components/colours.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::ui {

// "{prefix}-dotsgrp-{id}": the hover group a row ("row") or a wall tile ("wall") registers under.
QString dots_group(std::string_view prefix, std::string_view id);

// The "⋯" trigger "{prefix}-dots-{id}". It takes its place in the layout but stays invisible
// until the pointer is over its group; a left press runs `on_press`.
class DotsTrigger : public QLabel {
  Q_OBJECT
 public:
  DotsTrigger(QWidget* parent, const QString& group, std::function<void()> on_press);
  // Shown while the group is hovered.
  void set_group_hovered(bool hovered);
  bool group_hovered() const { return hovered_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QGraphicsOpacityEffect* opacity_;
  std::function<void()> on_press_;
  bool hovered_ = false;
};

// Makes the trigger of `group_owner` (the row or tile, which registers under the group name).
DotsTrigger* dots_trigger(QWidget* group_owner, std::string_view prefix, std::string_view id, std::function<void()> on_press);

// A centred column: the title (14.5 px, weight 600) over the weaker hint (12.5 px), 9 px apart.
QWidget* empty_state(QWidget* parent, const QString& title, const QString& hint);

// The label drawn under the pointer while a card is dragged: the card's title in a rounded box in
// the button's colours.
class DragGhost : public QLabel {
  Q_OBJECT
 public:
  explicit DragGhost(const QString& title, QWidget* parent = nullptr);
};

}  // namespace tessomar_desktop::ui
