/*
 * Builds push buttons that differ only in their text, object name and a few properties. The three
 * public functions all go through kit_button, which records variant and outline as dynamic
 * properties that style rules can select on.
 */
#include "desktop/components/button.h"

namespace tessomar_desktop::ui {

namespace {

QPushButton* kit_button(QWidget* parent, const char* id, const QString& label, const char* variant, bool outline) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(id);
  b->setProperty("variant", variant);
  // Of the callers here only quiet_button gets a flat button: ghost with no outline.
  b->setFlat(!outline && QString(variant) == "ghost");
  b->setProperty("outline", outline);
  return b;
}

}  // namespace

QPushButton* primary_button(QWidget* parent, const char* id, const QString& label) {
  auto* b = kit_button(parent, id, label, "primary", false);
  b->setDefault(true);
  return b;
}

QPushButton* secondary_button(QWidget* parent, const char* id, const QString& label) {
  return kit_button(parent, id, label, "default", true);
}

QPushButton* quiet_button(QWidget* parent, const char* id, const QString& label) {
  return kit_button(parent, id, label, "ghost", false);
}

}  // namespace tessomar_desktop::ui
