// The rules of the card wall: the widgets there take their look from the theme by their property
// `role` or their object name.

#include "desktop/wall/looks.h"

#include <QString>

namespace tessomar_desktop::theme {

// The card wall's tiles, whose labels carry the property `wall`.
QString wall_rules(const Palette& p) {
  return QStringLiteral("QFrame#wall-face { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
                        "QFrame#wall-face[washed=\"true\"] { background: %3; }\n"
                        "QFrame#wall-face[marked=\"true\"] { border-color: %4; }\n"
                        "QFrame#wall-face[dropping=\"true\"] { background: %3; }\n"
                        "QFrame#wall-face:hover, QFrame#wall-face[keyfocus=\"true\"] { border-color: %4; }\n"
                        "QFrame#wall-back { background: %5; border: 1px solid %2; border-radius: 12px; }\n"
                        "QLabel[wall=\"status\"], QLabel[wall=\"count\"] { font-size: 11.5px; color: %6; }\n"
                        "QLabel[wall=\"count\"] { color: %7; }\n"
                        "QLabel[wall=\"title\"] { font-size: 14.5px; font-weight: 600; color: %8; }\n"
                        "QLabel[wall=\"excerpt\"] { font-size: 12.5px; line-height: 20px; color: %6; }\n"
                        "QLabel[wall=\"edited\"] { font-size: 11px; color: %7; }\n")
      .arg(css(p.surface), css(p.line), css(p.accent_soft), css(p.accent), css(p.bg_muted), css(p.ink_soft),
           css(p.ink_faint), css(p.ink));
}

}  // namespace tessomar_desktop::theme
