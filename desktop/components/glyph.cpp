/*
 * Draws the copy mark into a transparent pixmap at the label's device pixel ratio and makes it the
 * label's picture.
 */
#include "desktop/components/glyph.h"

#include <QPainter>
#include <QPixmap>

namespace tessomar_desktop::ui {

void show_copy_glyph(QLabel* label, const QColor& colour, int px) {
  const qreal dpr = label->devicePixelRatioF();
  QPixmap pix(QSize(px, px) * dpr);
  pix.setDevicePixelRatio(dpr);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, px / 12.0);
  p.setPen(pen);
  // At px 24 the squares span 2.88 to 16.32 and 7.68 to 21.12, so they overlap.
  const qreal side = px * 0.56;
  const qreal inset = px * 0.12;
  p.drawRoundedRect(QRectF(inset, inset, side, side), px * 0.08, px * 0.08);
  p.drawRoundedRect(QRectF(px - inset - side, px - inset - side, side, side), px * 0.08, px * 0.08);
  p.end();
  label->setPixmap(pix);
  label->setAccessibleName("⧉");
}

}  // namespace tessomar_desktop::ui
