#pragma once
// Shorthands over the toolkit's push button: primary, outlined default and ghost. Callers add
// their handlers.

#include <QPushButton>
#include <QString>

namespace tessomar_desktop::ui {

QPushButton* primary_button(QWidget* parent, const char* id, const QString& label);
QPushButton* secondary_button(QWidget* parent, const char* id, const QString& label);
QPushButton* quiet_button(QWidget* parent, const char* id, const QString& label);

}  // namespace tessomar_desktop::ui
