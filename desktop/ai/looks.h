#pragma once
// The application sheet's rules of the assistant panel, in the palette's colours; the list of the
// window's sheet families (desktop/main/window_looks.cpp) joins them with the others.

#include <QString>

#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

QString ai_rules(const Palette& p);

}  // namespace tessomar_desktop::theme
