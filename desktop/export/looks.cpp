// The rules of the export dialog: the widgets there take their look from the theme by their
// property `role` or their object name.

#include "desktop/export/looks.h"

#include <QString>

#include "desktop/look/sheet_rules.h"

namespace tessomar_desktop::theme {

using sheet::hover;
using sheet::rule;

// The export dialog: its title, the format switch, the more-options rows and the buttons.
QString export_rules(const Palette& p) {
  // Only the colours that several rules share are converted up front; the others are turned into
  // style-sheet text where they are used.
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), accent_ink = css(p.accent_ink);
  QString s;
  // This rule and the next select a widget by its object name, so they are written out whole, each
  // with its own closing newline, instead of going through `rule`, which is given a role.
  s += QStringLiteral("QWidget#export-formats { background: %1; border-radius: 9px; }\n").arg(css(p.bg_muted));
  s += QStringLiteral("QWidget#export-buttons { background: transparent; border-top: 1px solid %1; }\n").arg(css(p.line));
  s += rule("QLabel", "export-title",
            QStringLiteral("padding: 16px 18px 12px 18px; font-size: 14.5px; font-weight: 600; color: %1;").arg(ink));
  // The unchosen format gets weight 400 and soft ink on bg_muted, the same colour as the strip
  // behind it, so it has no visible tile. The chosen one gets weight 600 and accent ink on
  // bg_raised and stands out.
  for (const bool chosen : {false, true}) {
    // The number fills %1 first; the two-string `arg` then fills the places left, %2 with the
    // background and %3 with the text colour. Swapping the two calls would put the colours in the
    // wrong places.
    s += rule("QLabel", chosen ? "export-format-chosen" : "export-format",
              QStringLiteral("padding: 6px 0; border-radius: 7px; font-size: 12.5px; font-weight: %1; background: %2; color: %3;")
                  .arg(chosen ? 600 : 400)
                  .arg(css(chosen ? p.bg_raised : p.bg_muted), chosen ? accent_ink : soft));
  }
  s += rule("QLabel", "export-hint", QStringLiteral("padding: 0 3px; font-size: 11.5px; color: %1;").arg(faint));
  s += rule("QLabel", "export-more",
            QStringLiteral("padding: 10px 18px; font-size: 12px; color: %1; border-top: 1px solid %2;").arg(faint, css(p.line)));
  s += hover("QLabel", "export-more", QStringLiteral("color: %1;").arg(soft));
  s += rule("QLabel", "export-heading", QStringLiteral("padding: 0 6px 2px 6px; font-size: 10.5px; color: %1;").arg(faint));
  // The options' scroll area and its rows lie clear on the box.
  s += rule("QScrollArea", "export-options", QStringLiteral("background: transparent;"));
  s += rule("QWidget", "export-options-rows", QStringLiteral("background: transparent;"));
  s += rule("QLabel", "export-row", QStringLiteral("padding: 4px 6px; border-radius: 6px;"));
  s += hover("QLabel", "export-row", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "export-dest", QStringLiteral("font-size: 12px; color: %1;").arg(ink));
  // Same size as export-dest, but in accent ink, so a folder chosen for one export looks different
  // from the stored one.
  s += rule("QLabel", "export-dest-once", QStringLiteral("font-size: 12px; color: %1;").arg(accent_ink));
  s += rule("QLabel", "export-dest-pick", QStringLiteral("font-size: 12px; color: %1;").arg(accent_ink));
  s += rule("QLabel", "export-cancel",
            QStringLiteral("padding: 7px 14px; border-radius: 8px; font-size: 13px; color: %1; border: 1px solid %2;")
                .arg(soft, css(p.line_strong)));
  s += hover("QLabel", "export-cancel", QStringLiteral("border-color: %1;").arg(css(p.accent)));
  // The button has two roles, so switching between idle and running needs only another role on the
  // label, not another sheet.
  for (const bool running : {false, true}) {
    const char* role = running ? "export-do-running" : "export-do";
    s += rule("QLabel", role,
              QStringLiteral("padding: 7px 16px; border-radius: 8px; font-size: 13px; font-weight: 500; background: %1; color: %2;")
                  .arg(css(running ? p.bg_muted : p.btn), css(running ? p.ink_faint : p.on_accent)));
    // While an export runs the hover colour equals the resting one, bg_muted, so the button does
    // not react to the pointer; idle, it changes from btn to btn_hover.
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(running ? p.bg_muted : p.btn_hover)));
  }
  return s;
}

}  // namespace tessomar_desktop::theme
