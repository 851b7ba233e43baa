#pragma once
// The application sheet's rules of the settings page and its categories, in the palette's colours;
// the list of the window's sheet families (desktop/main/window_looks.cpp) joins them with the
// others.

#include <QString>

#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

QString settings_rules(const Palette& p);
QString prefs_rules(const Palette& p);
QString look_rules(const Palette& p);
QString engine_rules(const Palette& p);
QString settings_category_rules(const Palette& p);

}  // namespace tessomar_desktop::theme
