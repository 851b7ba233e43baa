// The rules of the library's screens: the home page, the trash page, the projects page and the
// new-project dialog: the widgets there take their look from the theme by their property `role` or
// their object name.

#include "desktop/library/looks.h"

#include <QString>

#include "desktop/look/sheet_rules.h"

namespace tessomar_desktop::theme {

using sheet::hover;
using sheet::rule;

// Each block ends in a newline and is appended to one string, so the result can be joined to other
// rules. The colours are written in as text from the palette given, so another palette needs the
// rules built again.
QString home_rules(const Palette& p) {
  QString s;
  // Both languages get their rule whatever the interface language is, each with its own display
  // family; a quote picks its one by role, "home-quote-en" or "home-quote-zh".
  for (const bool english : {false, true}) {
    // One arg() call with all three values fills the markers in a single pass, so a percent sign
    // in a font name would not be taken for a marker.
    s += QStringLiteral("QLabel[role=\"home-quote-%1\"] { color: %2; font-size: 14px; font-weight: 400; "
                        "background: transparent; font-family: \"%3\"; }\n")
             .arg(english ? "en" : "zh", css(p.ink), display_family(english));
  }
  s += QStringLiteral("QFrame#home-greeting, QFrame[role=\"stat-card\"] { background: %1; border: 1px solid %2; "
                      "border-radius: 12px; }\n")
           .arg(css(p.surface), css(p.line));
  // The hover rule names only the ground and the border colour; the width and the radius go on
  // coming from the resting rule.
  s += QStringLiteral("QFrame#hero { background: %1; border: 1px solid %2; border-radius: 14px; }\n"
                      "QFrame#hero:hover { background: %3; border-color: %4; }\n")
           .arg(css(p.surface), css(p.line), css(p.tint), css(p.accent));
  s += QStringLiteral("QFrame[role=\"project-card\"] { background: %1; border: 1px solid %2; border-radius: 12px; }\n"
                      "QFrame[role=\"project-card\"]:hover { background: %3; }\n")
           .arg(css(p.surface), css(p.line), css(p.tint));
  s += QStringLiteral("QFrame[role=\"project-card-bar\"] { background: %1; border-radius: 3px; border: none; }\n")
           .arg(css(p.accent));
  return s;
}

// The deleted cards: under the side bar's tree, and the trash page's lists.
QString trash_rules(const Palette& p) {
  QString s;
  // A scroll area's child is its viewport, and the viewport's child is the page it scrolls; the
  // second selector goes down both steps so that the page has the same ground as the area.
  s += QStringLiteral("QScrollArea#trash-items, QScrollArea#trash-items > QWidget > QWidget { background: %1; }\n")
           .arg(css(p.surface));
  s += hover("QFrame", "trash-row", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "trash-name", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "trash-page-title", QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(css(p.ink_soft)));
  s += rule("QFrame", "trash-page-row",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(p.surface), css(p.line)));
  s += rule("QLabel", "trash-page-name", QStringLiteral("font-size: 14px; color: %1;").arg(css(p.ink)));
  // The plain and the danger button are the same at rest and part only on hover, where one turns
  // to the accent colours and the other takes danger for both text and border.
  for (const bool danger : {false, true}) {
    const char* role = danger ? "trash-page-button-danger" : "trash-page-button";
    s += rule("QLabel", role,
              QStringLiteral("font-size: 12.5px; color: %1; border: 1px solid %2; border-radius: 8px; padding: 5px 12px;")
                  .arg(css(p.ink_soft), css(p.line_strong)));
    s += hover("QLabel", role,
               QStringLiteral("color: %1; border-color: %2;").arg(css(danger ? p.danger : p.accent_ink),
                                                                   css(danger ? p.danger : p.accent)));
  }
  // Hidden by colour and not by size: both states have the same font size, padding and radius, so
  // changing the role to "trash-restore-shown" makes the words appear without moving the row. A
  // change to one of these measures has to be made in both rules.
  s += rule("QLabel", "trash-restore",
            QStringLiteral("font-size: 11px; padding: 1px 5px; border-radius: 4px; color: transparent; background: transparent;"));
  s += rule("QLabel", "trash-restore-shown",
            QStringLiteral("font-size: 11px; padding: 1px 5px; border-radius: 4px; color: %1; background: %2;")
                .arg(css(p.accent_ink), css(p.accent_soft)));
  return s;
}

// The projects page: its tiles, their buttons, the page's notes and the bar of a choice of projects.
QString projects_rules(const Palette& p) {
  QString s;
  for (const bool selected : {false, true}) {
    const char* role = selected ? "project-tile-selected" : "project-tile";
    // The chained arg() calls each fill the lowest marker left, so their order has to follow the
    // numbers: the surface for %1, the width for %2, the border colour for %3. A selected tile
    // comes out as "border: 2px solid" in the accent colour.
    s += rule("QFrame", role,
              QStringLiteral("background: %1; border: %2px solid %3; border-radius: 10px;")
                  .arg(css(p.surface))
                  .arg(selected ? 2 : 1)
                  .arg(css(selected ? p.accent : p.line)));
    s += hover("QFrame", role, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  // The radius has nothing to round until the hover rule below gives the button a ground.
  s += rule("QLabel", "projects-icon-button", QStringLiteral("border-radius: 6px;"));
  s += hover("QLabel", "projects-icon-button", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "project-tile-more", QStringLiteral("color: %1; border-radius: 6px; font-size: 16px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "project-tile-more", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "project-tile-title", QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(css(p.ink)));
  s += rule("QLabel", "project-tile-stats", QStringLiteral("color: %1; font-size: 11.5px;").arg(css(p.ink_soft)));
  s += rule("QLabel", "projects-note", QStringLiteral("color: %1; font-size: 13px;").arg(css(p.ink_soft)));
  // The bar and its receipt are found by object name and differ in ground alone: accent_soft for
  // the bar, surface for the receipt.
  s += QStringLiteral("QWidget#batch-bar { background: %1; border: 1px solid %2; border-radius: 10px; }\n")
           .arg(css(p.accent_soft), css(p.line));
  s += QStringLiteral("QWidget#batch-receipt { background: %1; border: 1px solid %2; border-radius: 10px; }\n")
           .arg(css(p.surface), css(p.line));
  s += rule("QLabel", "batch-count", QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "batch-how", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QLabel", "batch-summary", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "batch-dismiss",
            QStringLiteral("color: %1; font-size: 12px; padding: 2px 5px; border-radius: 5px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "batch-dismiss", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "batch-failed", QStringLiteral("font-size: 12.5px; color: %1;").arg(css(p.danger)));
  s += rule("QLabel", "projects-empty", QStringLiteral("color: %1; font-size: 14px; padding: 40px 0;").arg(css(p.ink_faint)));
  return s;
}

// The new project dialog: its box, the template categories, the template cards and the buttons.
QString new_project_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), accent = css(p.accent),
                accent_soft = css(p.accent_soft);
  QString s;
  s += QStringLiteral("QWidget#np-box { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
           .arg(css(p.bg_raised), css(p.line_strong));
  s += QStringLiteral("QWidget#np-cats { border-right: 1px solid %1; }\n").arg(css(p.line));
  // The pane and its page have no ground of their own, so the box's raised ground shows between
  // the cards.
  s += QStringLiteral("QScrollArea#np-tpls, QWidget#np-tpls-page { background: transparent; }\n");
  s += rule("QLabel", "np-title", QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(ink));
  s += rule("QLabel", "np-close", QStringLiteral("border-radius: 6px; color: %1;").arg(soft));
  s += hover("QLabel", "np-close", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "np-category", QStringLiteral("border-radius: 8px; background: transparent;"));
  s += hover("QLabel", "np-category", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "np-category-chosen", QStringLiteral("border-radius: 8px; background: %1;").arg(accent_soft));
  // Repeats the resting ground, so the chosen category does not change under the pointer.
  s += hover("QLabel", "np-category-chosen", QStringLiteral("background: %1;").arg(accent_soft));
  for (const bool chosen : {false, true}) {
    // The label lies on the chip as a widget of its own; its transparent ground lets the chip's
    // colour, resting or hovered, show behind the words.
    s += rule("QLabel", chosen ? "np-category-label-chosen" : "np-category-label",
              QStringLiteral("font-size: 13px; color: %1; background: transparent;").arg(chosen ? css(p.accent_ink) : ink));
  }
  s += rule("QLabel", "np-heading", QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(ink));
  for (const bool chosen : {false, true}) {
    const char* role = chosen ? "np-template-chosen" : "np-template";
    s += rule("QLabel", role,
              QStringLiteral("border-radius: 10px; border: 1px solid %1; background: %2;")
                  .arg(chosen ? accent : css(p.line), chosen ? accent_soft : css(p.surface)));
    // An unchosen card takes the accent border on hover; a chosen one has it already, so its look
    // stays as it is.
    s += hover("QLabel", role, QStringLiteral("border-color: %1;").arg(accent));
  }
  // The name and the blurb are labels inside a label, so both say outright that they have no
  // ground and no border.
  s += rule("QLabel", "np-template-name",
            QStringLiteral("font-size: 13px; font-weight: 700; color: %1; background: transparent; border: none;").arg(ink));
  s += rule("QLabel", "np-template-blurb",
            QStringLiteral("font-size: 11.5px; color: %1; background: transparent; border: none;").arg(faint));
  s += rule("QLabel", "np-field-label", QStringLiteral("font-size: 13px; color: %1;").arg(soft));
  // Create is filled and has no border, cancel is an outline with no fill; hover answers in kind,
  // with a new fill for the one and an accent border for the other.
  s += rule("QLabel", "np-create",
            QStringLiteral("padding: 7px 16px; border-radius: 8px; background: %1; color: %2; font-size: 13px;")
                .arg(css(p.btn), css(p.on_accent)));
  s += hover("QLabel", "np-create", QStringLiteral("background: %1;").arg(css(p.btn_hover)));
  s += rule("QLabel", "np-cancel",
            QStringLiteral("padding: 7px 16px; border-radius: 8px; border: 1px solid %1; color: %2; font-size: 13px;")
                .arg(css(p.line_strong), soft));
  s += hover("QLabel", "np-cancel", QStringLiteral("border-color: %1;").arg(accent));
  s += rule("QLabel", "np-footer", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  return s;
}

}  // namespace tessomar_desktop::theme
