/*
 * Builds chips as labels whose look hangs on a role name. chip creates the label and hands it to
 * style_chip, which can run again later to change tone or size; work_chip builds on chip.
 */
#include "desktop/components/chip.h"

#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"
#include "desktop/look/status_tone.h"

namespace tessomar_desktop::ui {

void style_chip(QLabel* label, ChipTone tone, bool compact) {
  const bool work = tone == ChipTone::work;
  // Both choices go into one role: work and compact give "kit-chip-work-compact", neither gives
  // "kit-chip-plain".
  set_role(label, work ? (compact ? "kit-chip-work-compact" : "kit-chip-work") : (compact ? "kit-chip-plain-compact" : "kit-chip-plain"));
  label->setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QLabel* chip(QWidget* parent, const QString& text, ChipTone tone, bool compact) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  style_chip(label, tone, compact);
  return label;
}

QLabel* work_chip(QWidget* parent, bool compact, std::string_view id) {
  QLabel* label = chip(parent, trq("work.chip_label"), ChipTone::work, compact);
  label->setObjectName("work-chip-" + qs(id));
  text_tooltip(label, "work.chip_tooltip");
  return label;
}

Rgba status_color(const Palette& pal, const std::optional<std::string>& status) {
  // ink is a pointer to a Palette member, so one status follows whichever palette is passed.
  return pal.*theme::status_tone(status).ink;
}

}  // namespace tessomar_desktop::ui
