#pragma once
// Naming a widget for the application style sheet: the sheet built from the theme has one rule per
// role (`QLabel[role="caption"]`), so a view says what a widget is and the theme says how it looks.
// A theme switch reinstalls the sheet and with it every widget's look.

class QWidget;

namespace tessomar_desktop::ui {

// Gives `w` the role `role`. A widget already drawn is polished again when its role changes, since
// the toolkit matches property selectors only when it polishes; an unchanged role costs nothing.
void set_role(QWidget* w, const char* role);

}  // namespace tessomar_desktop::ui
