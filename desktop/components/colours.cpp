#include "desktop/components/colours.h"

namespace tessomar_desktop::ui {

namespace {

// Writes a channel (0–255) in decimal at `at` and returns the end.
QChar* put_channel(QChar* at, int channel) {
  if (channel >= 100) *at++ = QChar(u'0' + channel / 100);
  if (channel >= 10) *at++ = QChar(u'0' + channel / 10 % 10);
  *at++ = QChar(u'0' + channel % 10);
  return at;
}

}  // namespace

QColor qcolor(const Rgba& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

QString css(const Rgba& c) {
  // Every view formats its colours on every pass, hundreds a pass: formatting the numbers through
  // QString::arg (which goes through the locale) cost more than the rest of most views' passes.
  const QColor q = qcolor(c);
  QString out(static_cast<qsizetype>(sizeof "rgba(255, 255, 255, 255)" - 1), Qt::Uninitialized);
  QChar* at = out.data();
  for (const char16_t ch : u"rgba(") {
    if (ch != 0) *at++ = QChar(ch);
  }
  for (const int channel : {q.red(), q.green(), q.blue()}) {
    at = put_channel(at, channel);
    *at++ = QChar(u',');
    *at++ = QChar(u' ');
  }
  at = put_channel(at, q.alpha());
  *at++ = QChar(u')');
  out.truncate(at - out.constData());
  return out;
}

}  // namespace tessomar_desktop::ui
