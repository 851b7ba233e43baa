#pragma once
// Shorthands over the toolkit's push button: primary, outlined default and ghost. Callers add
// their handlers.

#include <QPushButton>
#include <QString>

namespace tessomar_desktop::ui {

QPushButton* 主钮(QWidget* parent, const char* id, const QString& label);
QPushButton* 次钮(QWidget* parent, const char* id, const QString& label);
QPushButton* 轻钮(QWidget* parent, const char* id, const QString& label);

}  // namespace tessomar_desktop::ui
