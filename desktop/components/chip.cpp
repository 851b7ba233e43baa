#include "desktop/components/chip.h"

#include "desktop/components/click_label.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/look/status_tone.h"

namespace tessomar_desktop::ui {

void style_chip(QLabel* label, const Rgba& background, const Rgba& foreground, bool compact) {
  set_style(label, QString("QLabel { border-radius: 5px; background: %1; color: %2; padding: %3; font-size: %4px; }")
                       .arg(css(background), css(foreground), compact ? "0px 4px" : "1px 5px",
                            compact ? "9.5" : "10.5"));
  label->setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QLabel* chip(QWidget* parent, const QString& text, const Rgba& background, const Rgba& foreground,
             bool compact) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  style_chip(label, background, foreground, compact);
  return label;
}

QLabel* work_chip(QWidget* parent, const Palette& pal, bool compact, std::string_view id) {
  QLabel* label = chip(parent, trq("work.chip_label"), pal.accent_soft, pal.accent_ink, compact);
  label->setObjectName("work-chip-" + qs(id));
  text_tooltip(label, "work.chip_tooltip");
  return label;
}

Rgba status_color(const Palette& pal, const std::optional<std::string>& status) {
  return pal.*theme::status_tone(status).ink;
}

}  // namespace tessomar_desktop::ui
