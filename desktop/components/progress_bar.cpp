/*
 * Paints a rounded track and, over it, a fill as wide as the stored fraction of the widget; `set`
 * stores the values and asks for a repaint.
 */
#include "desktop/components/progress_bar.h"

#include <QPainter>

#include <algorithm>

#include "desktop/components/colours.h"

namespace tessomar_desktop {

ProgressBar::ProgressBar(QWidget* parent, const char* id) : QWidget(parent) {
  setObjectName(id);
  setFixedHeight(6);
}

void ProgressBar::set(double fraction, const Rgba& track, const Rgba& fill) {
  // Keeps the fill within the track: 1.2 is stored as 1.
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  track_ = track;
  fill_ = fill;
  update();
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::qcolor(track_));
  p.drawRoundedRect(rect(), 3, 3);
  p.setBrush(ui::qcolor(fill_));
  // At 200 px wide, a fraction of 0.25 fills 50 px.
  p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
}

}  // namespace tessomar_desktop
