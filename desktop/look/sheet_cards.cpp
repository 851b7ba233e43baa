// The card views' rules: the sidebar and its card tree, the card wall, the bar of the multiple
// selection, the project switcher and the card menu.

#include <QByteArray>
#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/status_tone.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

// The sidebar's header, filter, tools, project row and trash node.
QString cards_sidebar_rules(const Palette& p) {
  // These colours are used several times below, so each is turned into sheet text once. The text
  // is a copy of the palette's values: a sheet built before a change of theme keeps the old
  // colours until it is built and set again.
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), tint = css(p.tint),
                accent_ink = css(p.accent_ink), accent_soft = css(p.accent_soft);
  QString s;
  // The panel's edge takes the line colour laid over the surface, while the tools' border in the
  // next rule takes the line colour as it is.
  s += QStringLiteral("QWidget#sidebar { background: %1; border-right: 1px solid %2; }\n")
           .arg(css(p.surface), css(over(p.line, p.surface)));
  s += QStringLiteral("QWidget#sidebar-tools { border-bottom: 1px solid %1; }\n").arg(css(p.line));
  s += rule("QLabel", "sidebar-title",
            QStringLiteral("font-size: 14.5px; font-weight: 600; color: %1; padding: 2px 4px; border-radius: 6px;").arg(ink));
  s += hover("QLabel", "sidebar-title", QStringLiteral("background: %1;").arg(tint));
  s += rule("QLabel", "sidebar-new", QStringLiteral("font-size: 16px; color: %1; border-radius: 6px;").arg(soft));
  s += hover("QLabel", "sidebar-new", QStringLiteral("background: %1;").arg(tint));
  // Both states of a chip share one template, with the same padding and a 1px border, so a chip
  // keeps its box when it is switched. Off gives the line colour, a transparent ground and soft
  // ink; on gives the accent, its soft wash and the accent's ink.
  for (const bool on : {false, true}) {
    s += rule("QLabel", on ? "tree-chip-on" : "tree-chip",
              QStringLiteral("font-size: 11px; padding: 2px 9px; border-radius: 10px; border: 1px solid %1; background: %2;"
                             " color: %3;")
                  .arg(css(on ? p.accent : p.line), on ? accent_soft : QStringLiteral("transparent"), on ? accent_ink : soft));
  }
  s += rule("QLabel", "tree-chip-clear",
            QStringLiteral("font-size: 11.5px; padding: 2px 8px; border-radius: 10px; background: %1; color: %2;")
                .arg(accent_soft, accent_ink));
  s += rule("QLabel", "tree-empty-text", QStringLiteral("font-size: 12.5px; color: %1;").arg(faint));
  s += rule("QLabel", "sidebar-tool", QStringLiteral("border-radius: 5px;"));
  s += hover("QLabel", "sidebar-tool", QStringLiteral("background: %1;").arg(tint));
  // The busy role has the same corners but no hover rule, so a tool at work does not light up
  // under the pointer.
  s += rule("QLabel", "sidebar-tool-busy", QStringLiteral("border-radius: 5px;"));
  for (const bool active : {false, true}) {
    const char* role = active ? "tree-root-row-active" : "tree-root-row";
    // The inactive row has a 2px edge too, in the sidebar's own surface colour. It is unseen
    // there, but it keeps the row's contents from moving sideways by 2px when the row becomes
    // active.
    s += rule("QFrame", role, QStringLiteral("border-left: 2px solid %1;").arg(css(active ? p.accent : p.surface)));
    s += hover("QFrame", role, QStringLiteral("background: %1;").arg(accent_soft));
    s += rule("QLabel", active ? "tree-root-title-active" : "tree-root-title",
              QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(active ? accent_ink : ink));
  }
  s += hover("QLabel", "sidebar-trash-header", QStringLiteral("background: %1;").arg(tint));
  s += rule("QLabel", "sidebar-trash-text", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += rule("QLabel", "sidebar-trash-badge", QStringLiteral("font-size: 11px; color: %1;").arg(faint));
  s += rule("QLabel", "sidebar-trash-empty",
            QStringLiteral("font-size: 11.5px; padding: 2px 0 8px 30px; color: %1;").arg(faint));
  return s;
}

// The card tree's rows: the row's wash and edge, its title, fold glyph, count and status dot, and
// the line where a dragged card would land.
QString cards_tree_rules(const Palette& p) {
  // One ground of a tree row: the suffix its role name takes and the palette colour that fills it.
  // The colour is a pointer to a member, so the table can be constant while the palette is chosen
  // at run time.
  struct TreeWash {
    const char* name;
    Rgba Palette::*fill;
  };
  // The empty suffix stands for the plain row. With the two edge states below, the three grounds
  // give six roles, from "tree-row" to "tree-row-cursor-edge"; a view that puts a role together
  // must use the same order of parts.
  constexpr TreeWash kWashes[] = {{"", &Palette::surface}, {"-wash", &Palette::accent_soft}, {"-cursor", &Palette::tint}};
  QString s;
  for (const TreeWash& wash : kWashes) {
    for (const bool edge : {false, true}) {
      // The name is kept in a local because constData() points into it, and both calls below read
      // it.
      const QByteArray role = QByteArray("tree-row") + wash.name + (edge ? "-edge" : "");
      s += rule("QFrame", role.constData(),
                QStringLiteral("background: %1; border-left: 2px solid %2;").arg(css(p.*wash.fill), css(edge ? p.accent : p.surface)));
      // The hover rule replaces the ground alone: a washed row turns to the tint under the
      // pointer, while its left edge stays as the rule above drew it.
      s += hover("QFrame", role.constData(), QStringLiteral("background: %1;").arg(css(p.tint)));
    }
  }
  for (const bool folder : {false, true}) {
    for (const bool active : {false, true}) {
      // Size and weight follow the kind of row, and being active changes the colour only. An
      // inactive folder is 13px at weight 600 in soft ink, an inactive card 13.5px at 400 in full
      // ink; once active, both take the accent's ink and keep their own size and weight.
      const QByteArray role = QByteArray("tree-title-") + (folder ? "folder" : "card") + (active ? "-active" : "");
      s += rule("QLabel", role.constData(),
                QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                    .arg(css(active ? p.accent_ink : folder ? p.ink_soft : p.ink), folder ? "13" : "13.5", folder ? "600" : "400"));
    }
  }
  s += rule("QLabel", "tree-glyph", QStringLiteral("color: %1; font-size: 10px;").arg(css(p.ink_faint)));
  s += rule("QLabel", "tree-count", QStringLiteral("color: %1; font-size: 11px;").arg(css(p.ink_faint)));
  // Only the colour is set here; the line's thickness and place are left to the widget.
  s += QStringLiteral("QWidget#drop-line { background: %1; }\n").arg(css(p.accent));
  // One dot role per tone of the shared table. The card menu's rings and discs are made from the
  // same table, so a tone added there reaches the tree and the menu together.
  for (const NamedInk& tone : kStatusTones) {
    const QByteArray role = QByteArray("card-status-dot-") + tone.name;
    // A radius of 3px makes a full circle of a label 6px square. No size is set here, so a change
    // to the dot's size needs a matching radius.
    s += rule("QLabel", role.constData(), QStringLiteral("background: %1; border-radius: 3px;").arg(css(p.*tone.ink)));
  }
  return s;
}

// The card wall's header and empty state, and the bar of the multiple selection above it.
QString cards_wall_rules(const Palette& p) {
  QString s;
  s += rule("QLabel", "wall-header-count", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QPushButton", "wall-button",
            QStringLiteral("padding: 5px 11px; border-radius: 7px; font-size: 12.5px; color: %1; background: transparent;"
                           " border: 1px solid %2;")
                .arg(css(p.ink_soft), css(p.line_strong)));
  // Only the border's colour is named; its width and style still come from the rule above, so the
  // button does not change size under the pointer.
  s += hover("QPushButton", "wall-button", QStringLiteral("border-color: %1; color: %2;").arg(css(p.accent), css(p.accent_ink)));
  s += rule("QLabel", "wall-empty-title", QStringLiteral("font-size: 14.5px; font-weight: 600; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "wall-empty-hint", QStringLiteral("font-size: 12.5px; color: %1;").arg(css(p.ink_faint)));
  s += QStringLiteral("QWidget#cardbar { background: %1; border-bottom: 1px solid %2; }\n").arg(css(p.bg_raised), css(p.line));
  s += rule("QLabel", "cardbar-count", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "cardbar-hint", QStringLiteral("font-size: 11.5px; color: %1;").arg(css(p.ink_soft)));
  // The blocked hint differs from the plain one in ink alone, so the bar's layout does not change
  // when one replaces the other.
  s += rule("QLabel", "cardbar-hint-blocked", QStringLiteral("font-size: 11.5px; color: %1;").arg(css(p.danger)));
  return s;
}

// The project switcher: its box, heading, project rows, the library's state and the way to all
// projects.
QString cards_switcher_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#switcher-box { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
           .arg(css(p.bg_raised), css(p.line_strong));
  s += rule("QLabel", "switcher-header", QStringLiteral("font-size: 11px; font-weight: 600; color: %1;").arg(css(p.ink_faint)));
  // A text line of the switcher. The size is a double because some lines are 12.5px, and
  // `clickable` decides whether a hover rule is written for the role.
  struct SwitcherLine {
    const char* role;
    Rgba Palette::*ink;
    double px;
    bool clickable;
  };
  constexpr SwitcherLine kLines[] = {{"switcher-row", &Palette::ink, 13, true},
                                     {"switcher-row-open", &Palette::accent_ink, 13, false},
                                     {"switcher-empty", &Palette::ink_faint, 12.5, false},
                                     {"switcher-retry", &Palette::ink_faint, 12.5, true},
                                     {"switcher-all", &Palette::accent_ink, 13, true}};
  for (const SwitcherLine& line : kLines) {
    // The two arg() calls fill the markers in turn: the number takes %1, then the colour takes %2.
    // A size of 13 is written as "13" and 12.5 as "12.5", without trailing zeros.
    s += rule("QLabel", line.role,
              QStringLiteral("padding: 7px 10px; border-radius: 7px; font-size: %1px; color: %2;").arg(line.px).arg(css(p.*line.ink)));
    // The open project's row and the empty note get no hover, so they do not look like something
    // to press. The retry line looks just like the empty note until the pointer is over it.
    if (line.clickable) s += hover("QLabel", line.role, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  s += rule("QWidget", "switcher-divider", QStringLiteral("background: %1;").arg(css(p.line)));
  return s;
}

// The card menu's parts beyond the pop-up menus' own rows: the row under the keyboard cursor,
// a chord, the separators, the status row's dots and the note of a menu with no actions.
QString cards_menu_rules(const Palette& p) {
  QString s;
  s += rule("QWidget", "card-menu-row-lit", QStringLiteral("border-radius: 7px; background: %1;").arg(css(p.accent_soft)));
  // The hover repeats the row's own wash, so the row under the keyboard cursor looks the same when
  // the pointer is over it too.
  s += hover("QWidget", "card-menu-row-lit", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "card-menu-chord", QStringLiteral("font-size: 11.5px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QFrame", "card-menu-line", QStringLiteral("background: %1; border: none;").arg(css(p.line)));
  s += rule("QWidget", "card-menu-dot", QStringLiteral("border-radius: 6px;"));
  s += hover("QWidget", "card-menu-dot", QStringLiteral("background: %1;").arg(css(p.tint)));
  // The plain ring is transparent but has the full 2px border, so a coloured ring can take its
  // place without moving the dot inside.
  s += rule("QLabel", "card-menu-ring", QStringLiteral("border-radius: 9px; border: 2px solid transparent;"));
  for (const NamedInk& tone : kStatusTones) {
    const QString ink = css(p.*tone.ink);
    // The joined name is a temporary that lives until the end of this statement. That is long
    // enough for the call, but its pointer must not be kept.
    s += rule("QLabel", (QByteArray("card-menu-ring-") + tone.name).constData(),
              QStringLiteral("border-radius: 9px; border: 2px solid %1;").arg(ink));
    s += rule("QLabel", (QByteArray("card-menu-disc-") + tone.name).constData(),
              QStringLiteral("border-radius: 5px; background: %1;").arg(ink));
  }
  s += rule("QLabel", "card-menu-none", QStringLiteral("font-size: 12.5px; padding: 8px 10px; color: %1;").arg(css(p.ink_faint)));
  return s;
}

}  // namespace

// The five groups share no role or object name, so their order does not affect the result. A role
// added to two of them would break this: between equal selectors, the later rule wins.
QString cards_rules(const Palette& p) {
  return cards_sidebar_rules(p) + cards_tree_rules(p) + cards_wall_rules(p) + cards_switcher_rules(p) +
         cards_menu_rules(p);
}

}  // namespace tessomar_desktop::theme::sheet
