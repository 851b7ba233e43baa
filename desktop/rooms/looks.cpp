// The rules of the dialog that joins a shared project: the widgets there take their look from the
// theme by their property `role` or their object name.

#include "desktop/rooms/looks.h"

#include <QString>

#include "desktop/look/sheet_rules.h"

namespace tessomar_desktop::theme {

using sheet::hover;
using sheet::rule;

// The dialog that joins a shared project: its box, ruled sections, lines and buttons.
QString join_rules(const Palette& p) {
  const auto line = [](const char* role, double px, const Rgba& ink, const char* extra = "") {
    return rule("QLabel", role,
                QStringLiteral("font-size: %1px; color: %2; background: transparent; %3").arg(px).arg(css(ink), QLatin1String(extra)));
  };
  QString s;
  s += QStringLiteral("QWidget#join-box { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
           .arg(css(p.surface), css(p.line_strong));
  s += QStringLiteral("QWidget#jc-content { background: transparent; }\n");
  s += QStringLiteral("QWidget#jc-facts, QWidget#jc-link-row, QWidget#jc-title-row, QWidget#jc-problem-row, QWidget#jc-footer"
                      " { border: none; border-top: 1px solid %1; background: transparent; }\n")
           .arg(css(p.line));
  s += line("join-title", 16, p.ink, "font-weight: 600;");
  s += line("join-hint", 12.5, p.ink_soft);
  s += line("join-who", 12.5, p.ink);
  s += line("join-server", 11.5, p.ink_faint);
  s += line("join-server-warns", 11.5, p.warn);
  s += line("join-fact", 11.5, p.ink_faint);
  s += line("join-label", 12, p.ink);
  s += line("join-field-hint", 11.5, p.ink_soft);
  s += line("join-details", 12, p.ink_soft);
  s += line("join-problem", 12.5, p.danger);
  s += rule("QLabel", "join-cancel",
            QStringLiteral("padding: 8px 14px; border-radius: 9px; font-size: 13px; color: %1;").arg(css(p.ink_soft)));
  s += hover("QLabel", "join-cancel", QStringLiteral("color: %1;").arg(css(p.ink)));
  for (const bool busy : {false, true}) {
    s += rule("QLabel", busy ? "join-go-busy" : "join-go",
              QStringLiteral("padding: 8px 18px; border-radius: 9px; font-size: 13px; font-weight: 700; background: %1; color: %2;")
                  .arg(css(busy ? p.tint : p.btn), css(busy ? p.ink_faint : p.on_accent)));
  }
  return s;
}

}  // namespace tessomar_desktop::theme
