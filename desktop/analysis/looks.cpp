// The rules of the analysis panel's body: the widgets there take their look from the theme by their
// property `role` or their object name.

#include "desktop/analysis/looks.h"

#include <QString>

namespace tessomar_desktop::theme {

// The analysis panel's body, whose widgets carry the property `an`.
QString analysis_rules(const Palette& p) {
  const auto font = [&p](const char* an, double px, Rgba Palette::*ink, int weight = 400) {
    return QStringLiteral("QLabel[an=\"%1\"] { font-size: %2px; font-weight: %3; color: %4; background: transparent; }\n")
        .arg(QLatin1String(an))
        .arg(px)
        .arg(weight)
        .arg(css(p.*ink));
  };
  QString s;
  s += QStringLiteral("QWidget#an-body-content { background: %1; }\n").arg(css(p.surface));
  s += QStringLiteral("QWidget[an=\"section\"] { background: %1; border-radius: 10px; }\n").arg(css(p.bg_muted));
  s += QStringLiteral("QWidget[an=\"chip\"] { background: %1; border-radius: 6px; }\n").arg(css(p.accent_soft));
  s += QStringLiteral("QWidget[an=\"dot\"] { background: %1; border-radius: 2px; }\n").arg(css(p.accent));
  s += QStringLiteral("QWidget[an=\"accent\"] { background: %1; border-radius: 1px; }\n").arg(css(p.accent));
  s += QStringLiteral("QLabel[an=\"help\"] { font-size: 9.5px; color: %1; border: 1px solid %2; border-radius: 7px; }\n")
           .arg(css(p.ink_soft), css(p.line));
  s += font("none", 11.5, &Palette::ink_faint) + font("more", 11.5, &Palette::ink_faint) +
       font("soft", 11.5, &Palette::ink_soft) + font("count", 11.5, &Palette::ink) +
       font("chip-word", 12, &Palette::accent_ink) + font("chip-count", 11, &Palette::accent_ink) +
       font("value", 12.5, &Palette::ink, 600) + font("title", 13, &Palette::ink, 700) +
       font("unit", 11, &Palette::ink_faint) + font("line", 12.5, &Palette::ink_faint);
  s += QStringLiteral("QLabel[an=\"more\"] { padding: 3px 0; }\n");
  return s;
}

}  // namespace tessomar_desktop::theme
