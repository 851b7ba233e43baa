#pragma once
// Palette colours in the forms the toolkit takes. Views draw with the current theme's palette
// (`theme::pal(app.theme)`), naming colours by their role.

#include <QColor>
#include <QString>

#include "desktop/look/theme.h"

namespace tessomar_desktop::ui {

QColor qcolor(const Rgba& c);
// A colour as a style-sheet value ("rgba(r, g, b, a)").
QString css(const Rgba& c);

// The scrim under modal dialogs: the same in every theme.
inline constexpr Rgba scrim_colour() { return Rgba::hex(0x0f0d0a, 0x55); }

}  // namespace tessomar_desktop::ui
