#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

QColor qcolor(const Rgba& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

QString css(const Rgba& c) {
  QColor q = qcolor(c);
  return QString("rgba(%1, %2, %3, %4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha());
}

}  // namespace tessomar_desktop::ui
