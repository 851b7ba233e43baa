#pragma once
// The named colours views draw with (bg, panel, surface, … danger). They are read from the
// toolkit's palette of the application until the theme palettes take their place, so every view
// names a colour by its role and never by its value.

#include <QColor>
#include <QString>

namespace tessomar_desktop::ui {

struct Colours {
  QColor bg, panel, surface, raised, tint, text, text_muted, text_faint, border, border_strong, accent,
      accent_soft, accent_text, primary, primary_hover, on_primary, ok, warn, danger;
};

Colours colours();

// The scrim under modal dialogs: the same in every theme.
inline QColor scrim_colour() { return QColor(0x0f, 0x0d, 0x0a, 0x55); }

// A colour as a style-sheet value ("rgba(r, g, b, a)").
QString css(const QColor& c);

}  // namespace tessomar_desktop::ui
