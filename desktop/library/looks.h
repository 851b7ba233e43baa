#pragma once
// The application sheet's rules of the library's screens: the home page, the trash page, the
// projects page and the new-project dialog, in the palette's colours; the list of the window's
// sheet families (desktop/main/window_looks.cpp) joins them with the others.

#include <QString>

#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

QString home_rules(const Palette& p);
QString trash_rules(const Palette& p);
QString projects_rules(const Palette& p);
QString new_project_rules(const Palette& p);

}  // namespace tessomar_desktop::theme
