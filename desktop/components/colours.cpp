#include "desktop/components/colours.h"

#include <QApplication>
#include <QPalette>

namespace tessomar_desktop::ui {

Colours colours() {
  const QPalette p = QApplication::palette();
  Colours c;
  c.bg = p.color(QPalette::Window);
  c.panel = p.color(QPalette::AlternateBase);
  c.surface = p.color(QPalette::Base);
  c.raised = p.color(QPalette::Button);
  c.tint = p.color(QPalette::Midlight);
  c.text = p.color(QPalette::WindowText);
  c.text_muted = p.color(QPalette::Dark);
  c.text_faint = p.color(QPalette::Mid);
  c.border = p.color(QPalette::Mid);
  c.border_strong = p.color(QPalette::Dark);
  c.accent = p.color(QPalette::Highlight);
  c.accent_soft = p.color(QPalette::Highlight);
  c.accent_soft.setAlpha(48);
  c.accent_text = p.color(QPalette::Highlight).darker(130);
  c.primary = p.color(QPalette::Highlight);
  c.primary_hover = p.color(QPalette::Highlight).darker(115);
  c.on_primary = p.color(QPalette::HighlightedText);
  // The toolkit has no roles for outcome colours; these three are its standard named colours.
  c.ok = QColor(Qt::darkGreen);
  c.warn = QColor(Qt::darkYellow);
  c.danger = QColor(Qt::darkRed);
  return c;
}

QString css(const QColor& c) {
  return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace tessomar_desktop::ui
