// The rules of the settings page and its categories: the widgets there take their look from the
// theme by their property `role` or their object name.

#include "desktop/settings/looks.h"

#include <QString>

#include "desktop/look/sheet_rules.h"

namespace tessomar_desktop::theme {

using sheet::hover;
using sheet::rule;

// The settings page's building blocks: its section cards and headings, its labels (an ink, a size
// and a weight named by properties), links, the gear of a row and the segmented pills of a choice.
QString settings_rules(const Palette& p) {
  // Each rule is appended to one sheet text. Where two selectors are equally specific, Qt lets the
  // later one win, so moving a block can change a look even if its text stays the same.
  const QString accent = css(p.accent);
  QString s;
  // QLabel inherits QFrame, so a type selector for QFrame also matches labels; the role is what
  // keeps the card's border and fill off the texts inside it.
  s += rule("QFrame", "settings-card",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;").arg(css(p.surface), css(p.line)));
  s += rule("QLabel", "settings-heading",
            QStringLiteral("font-size: 13px; font-weight: 700; color: %1; background: transparent;").arg(css(p.ink_soft)));
  // The base of a text label. The three loops below add ink, size and weight through separate
  // properties, so a label combines one of each without a role for every combination.
  s += rule("QLabel", "settings-text", QStringLiteral("background: transparent; border: none;"));
  // Each entry pairs a property value with a pointer to a Palette member, so the table holds no
  // colours and `p.*ink.ink` reads them from the palette given. A label whose `ink` matches no
  // entry gets no colour from here.
  for (const NamedInk& ink : kInks) {
    s += QStringLiteral("QLabel[role=\"settings-text\"][ink=\"%1\"] { color: %2; }\n")
             .arg(QLatin1String(ink.name), css(p.*ink.ink));
  }
  // `%1` stands in both the selector and the size, and one arg call fills both: a text_px of 13
  // would give `[px="13"] { font-size: 13px; }`. The label's `px` property must be spelled exactly
  // as arg writes the number, or the rule does not match.
  for (const TextSize size : kTextSizes) {
    s += QStringLiteral("QLabel[role=\"settings-text\"][px=\"%1\"] { font-size: %1px; }\n").arg(text_px(size));
  }
  // These two weights alone have a rule; a label asking for 700 through the property would match
  // nothing here and keep the weight it has.
  for (const int weight : {500, 600}) {
    s += QStringLiteral("QLabel[role=\"settings-text\"][weight=\"%1\"] { font-weight: %1; }\n").arg(weight);
  }
  // The transparent border holds one pixel of room on each side. The focus rule at the end sets
  // nothing but border-color, so without this border focus would show nothing, and adding one on
  // focus would shift the text.
  s += rule("QLabel", "settings-link",
            QStringLiteral("font-size: 12.5px; font-weight: 500; color: %1; border: 1px solid transparent; border-radius: 4px;")
                .arg(css(p.accent_ink)));
  s += rule("QLabel", "settings-muted-link",
            QStringLiteral("font-size: 12.5px; color: %1; border: 1px solid transparent; border-radius: 4px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "settings-muted-link", QStringLiteral("color: %1;").arg(css(p.ink)));
  // Both states share border and corners, so turning the gear on changes just its fill. The hover
  // rule is given to both, so a gear that is on also shows the tint under the pointer instead of
  // its soft accent.
  for (const bool on : {false, true}) {
    const char* role = on ? "settings-gear-on" : "settings-gear";
    s += rule("QLabel", role,
              QStringLiteral("background: %1; border: 1px solid transparent; border-radius: 5px;")
                  .arg(on ? css(p.accent_soft) : QStringLiteral("transparent")));
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  s += rule("QFrame", "settings-pills", QStringLiteral("background: %1; border-radius: 8px;").arg(css(p.bg_muted)));
  // Compact pills lose one pixel above and one below (3px against 4px) and keep the 11px sides.
  // Current and other pills of one density take the same padding, so their boxes differ by no more
  // than the bolder text.
  for (const bool compact : {false, true}) {
    const QString padding = compact ? QStringLiteral("3px 11px") : QStringLiteral("4px 11px");
    const char* current = compact ? "settings-pill-current-compact" : "settings-pill-current";
    const char* other = compact ? "settings-pill-compact" : "settings-pill";
    s += rule("QLabel", current,
              QStringLiteral("font-size: 12.5px; font-weight: 600; color: %1; background: %2; padding: %3;"
                             " border: 1px solid transparent; border-radius: 6px;")
                  .arg(css(p.ink), css(p.surface), padding));
    s += rule("QLabel", other,
              QStringLiteral("font-size: 12.5px; color: %1; background: transparent; padding: %2;"
                             " border: 1px solid transparent; border-radius: 6px;")
                  .arg(css(p.ink_soft), padding));
    // The current pill gets no hover rule: it keeps its surface fill under the pointer, while the
    // others tint to show they can be chosen.
    s += hover("QLabel", other, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  // A focused control of the page shows the accent border.
  s += QStringLiteral("QLabel[role=\"settings-link\"]:focus, QLabel[role=\"settings-muted-link\"]:focus,"
                      " QLabel[role=\"settings-gear\"]:focus, QLabel[role=\"settings-gear-on\"]:focus,"
                      " QLabel[role=\"settings-pill\"]:focus, QLabel[role=\"settings-pill-compact\"]:focus,"
                      " QLabel[role=\"settings-pill-current\"]:focus, QLabel[role=\"settings-pill-current-compact\"]:focus"
                      " { border-color: %1; }\n")
           .arg(accent);
  return s;
}

// The preferences' pages: the kinds' tiles and their letter squares, a kind's cards, the card that
// makes a new one, the page's tabs and its page buttons.
QString prefs_rules(const Palette& p) {
  // Marks focus throughout this function and also underlines the open tab.
  const QString accent = css(p.accent);
  QString s;
  s += rule("QFrame", "prefs-tile",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(css(p.surface), css(p.line)));
  s += rule("QFrame", "prefs-new-tile",
            QStringLiteral("background: transparent; border: 2px dashed %1; border-radius: 14px;").arg(css(p.line_strong)));
  // Only the colour is replaced, so width and style stay with the base rules: a focused tile keeps
  // its 1px solid line and the tile for a new one its 2px dashes.
  s += QStringLiteral("QFrame[role=\"prefs-tile\"]:focus, QFrame[role=\"prefs-new-tile\"]:focus { border-color: %1; }\n")
           .arg(accent);
  s += rule("QLabel", "prefs-kind-square",
            QStringLiteral("background: %1; color: %2; font-size: 15px; border-radius: 11px; border: none;")
                .arg(css(p.bg_muted), css(p.ink_soft)));
  s += rule("QLabel", "prefs-cell-title",
            QStringLiteral("font-size: 13px; font-weight: 500; color: %1; border: none; background: transparent;").arg(css(p.ink)));
  s += rule("QLabel", "prefs-cell-badge",
            QStringLiteral("font-size: 10.5px; color: %1; background: %2; padding: 1px 6px; border-radius: 8px; border: none;")
                .arg(css(p.ink_faint), css(p.bg_muted)));
  // `border: none` has to come before `border-bottom`: later declarations override earlier ones,
  // so the reverse order would wipe out the underline.
  s += rule("QLabel", "prefs-tab-on",
            QStringLiteral("font-size: 13px; font-weight: 500; color: %1; padding: 6px 10px; border: none;"
                           " border-bottom: 2px solid %2;")
                .arg(css(p.ink), accent));
  s += rule("QLabel", "prefs-tab", QStringLiteral("font-size: 13px; color: %1; padding: 6px 10px; border: none;").arg(css(p.ink_faint)));
  // Tabs show focus by their text colour, because a tab that is not open has no border to recolour
  // and the open one's underline is already in the accent.
  s += QStringLiteral("QLabel[role=\"prefs-tab-on\"]:focus, QLabel[role=\"prefs-tab\"]:focus { color: %1; }\n").arg(accent);
  // The two roles differ in ink alone, so a button that becomes unavailable at the first or last
  // page keeps its size and its neighbours stay put.
  for (const bool enabled : {false, true}) {
    const char* role = enabled ? "prefs-page-button" : "prefs-page-button-off";
    s += rule("QLabel", role,
              QStringLiteral("font-size: 12.5px; color: %1; padding: 4px 10px; border: 1px solid transparent; border-radius: 4px;")
                  .arg(css(enabled ? p.ink_soft : p.ink_faint)));
    s += QStringLiteral("QLabel[role=\"%1\"]:focus { border-color: %2; }\n").arg(QLatin1String(role), accent);
  }
  // Matched by object name rather than by role, so renaming the widget that holds the tabs would
  // silently drop this line.
  s += QStringLiteral("QWidget#prefs-tabs { border-bottom: 1px solid %1; }\n").arg(css(p.line));
  return s;
}

// The look category: the theme cards (each swatch in its own theme's colours, whichever theme is
// installed), the prose font's picker and the sample of the writing column.
QString look_rules(const Palette& p) {
  QString s;
  for (const ThemeKind kind : {ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate}) {
    // The swatch's own palette is used here instead of `p`, so these rules come out the same
    // whichever theme the sheet is built for.
    const Palette own = pal(kind);
    // The stored name ends the three roles below, so the widgets must build their roles from the
    // same name: "night" would need theme-swatch-night, theme-swatch-dot-night and
    // theme-swatch-bar-night.
    const std::string name(stored_name(kind));
    // All five values go into a single arg call, which fills `%1` in each of the three selectors
    // and then takes the colours in the order ground, line, accent, ink.
    s += QStringLiteral("QFrame[role=\"theme-swatch-%1\"] { background: %2; border: 1px solid %3; border-radius: 6px; }\n"
                        "QFrame[role=\"theme-swatch-dot-%1\"] { background: %4; border-radius: 3px; }\n"
                        "QFrame[role=\"theme-swatch-bar-%1\"] { background: %5; border-radius: 2px; }\n")
             .arg(QString::fromStdString(name), css(own.bg), css(own.line), css(own.accent), css(own.ink));
  }
  // Both states have a 1px border and the same corners, so choosing another theme recolours the
  // cards without moving them.
  for (const bool current : {false, true}) {
    const char* role = current ? "theme-card-current" : "theme-card";
    s += rule("QFrame", role,
              QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                  .arg(current ? css(p.accent_soft) : QStringLiteral("transparent"), css(current ? p.accent : p.line)));
    // Focus uses accent_ink here, not the accent used elsewhere: the current card's border is
    // already in the accent, so focus on it would not show.
    s += QStringLiteral("QFrame[role=\"%1\"]:focus { border-color: %2; }\n").arg(QLatin1String(role), css(p.accent_ink));
  }
  s += rule("QLabel", "settings-font-pick",
            QStringLiteral("font-size: 12.5px; color: %1; padding: 4px 10px; border-radius: 6px; border: 1px solid transparent;")
                .arg(css(p.ink)));
  s += hover("QLabel", "settings-font-pick", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += QStringLiteral("QLabel[role=\"settings-font-pick\"]:focus { border-color: %1; }\n").arg(css(p.accent));
  // Unlike the swatches, the sample box takes `p`, so it shows the ground of the theme the sheet
  // is built for.
  s += QStringLiteral("QFrame#settings-sample-box { background: %1; border: 1px solid %2; border-radius: 10px; }\n")
           .arg(css(p.bg), css(p.line));
  return s;
}

namespace {

// A button of the assistant's category: its border's ink (none when null), corners, padding, text
// size and ink; every one turns to the text colour under the pointer.
struct EngineButton {
  const char* role;
  // A pointer to a member, not a colour, so the table can be constexpr and serve any palette. Null
  // still yields a 1px border, drawn transparent, which keeps the room the focus colour needs.
  Rgba Palette::*border;
  int radius;
  // Sideways padding comes before the vertical one here, the opposite of the style sheet's order;
  // engine_rules swaps them when it fills in the padding.
  int across;
  int down;
  // A double because of the half sizes; arg writes 12.5 as "12.5" and 12 as "12", with no trailing
  // zeros.
  double px;
  Rgba Palette::*ink;
};

// The rows are filled by position: role, border, radius, across, down, px, ink. Three of the
// numbers are plain ints, so swapping them still compiles. The "engine-detect" row, for example,
// gives corners of 6px, `padding: 3px 10px` and 11.5px text.
constexpr EngineButton kEngineButtons[] = {
    {"engine-button", &Palette::line_strong, 7, 12, 5, 12.5, &Palette::ink},
    {"engine-button-quiet", nullptr, 7, 8, 5, 12.5, &Palette::ink_faint},
    {"engine-choice-on", nullptr, 4, 0, 0, 13.5, &Palette::ink},
    {"engine-choice", nullptr, 4, 0, 0, 13.5, &Palette::ink_soft},
    {"engine-detect", &Palette::line_strong, 6, 10, 3, 11.5, &Palette::ink},
    {"engine-download", &Palette::line_strong, 6, 12, 4, 12, &Palette::accent_ink},
    {"engine-speed-test", &Palette::line_strong, 5, 9, 2, 11, &Palette::ink},
    {"engine-switch-go", &Palette::line_strong, 6, 12, 4, 12, &Palette::ink},
    {"engine-switch-stay", nullptr, 6, 10, 4, 12, &Palette::ink_soft},
};

}  // namespace

// The assistant's category: the engines' cards and buttons, the question before a switch, and the
// note of an index being built again.
QString engine_rules(const Palette& p) {
  QString s;
  for (const EngineButton& b : kEngineButtons) {
    // Each arg call fills the lowest-numbered markers still left, so the chain must follow the
    // numbering: px is `%1`, ink and border together are `%2` and `%3`, then radius, down and
    // across. Reordering the calls would put values into the wrong properties without any error.
    s += rule("QLabel", b.role,
              QStringLiteral("font-size: %1px; color: %2; border: 1px solid %3; border-radius: %4px; padding: %5px %6px;"
                             " background: transparent;")
                  .arg(b.px)
                  .arg(css(p.*b.ink), b.border ? css(p.*b.border) : QStringLiteral("transparent"))
                  .arg(b.radius)
                  .arg(b.down)
                  .arg(b.across));
    // For rows whose ink is already the text colour this changes nothing; it shows on the quiet,
    // unchosen, download and stay buttons.
    s += hover("QLabel", b.role, QStringLiteral("color: %1;").arg(css(p.ink)));
    s += QStringLiteral("QLabel[role=\"%1\"]:focus { border-color: %2; }\n").arg(QLatin1String(b.role), css(p.accent));
  }
  // Has the text size, corners and padding of "engine-button" in muted colours, and no hover or
  // focus rule, so it does not respond to the pointer.
  s += rule("QLabel", "engine-busy",
            QStringLiteral("font-size: 12.5px; color: %1; background: %2; border-radius: 7px; padding: 5px 12px;")
                .arg(css(p.ink_faint), css(p.bg_muted)));
  s += rule("QFrame", "engine-card",
            QStringLiteral("background: transparent; border: 1px solid %1; border-radius: 8px;").arg(css(p.line)));
  // Same border width and corners as the plain card, so lighting up an engine does not shift what
  // the card holds.
  s += rule("QFrame", "engine-card-on",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;").arg(css(p.bg_muted), css(p.line_strong)));
  s += QStringLiteral("QFrame#engine-switch-box { background: %1; border-radius: 8px; }\n").arg(css(p.bg_muted));
  return s;
}

// The about, storage, backup and paper categories: the version to copy, the links' rule, the
// folders' paths and a move's progress, the backup's switch and push button, the font pack's
// buttons and the default layout's picker.
QString settings_category_rules(const Palette& p) {
  const QString accent = css(p.accent);
  QString s;
  // The badge's and the name's face is the display family found among the installed fonts, set as
  // their font; the sheet gives the rest.
  s += rule("QLabel", "about-badge",
            QStringLiteral("font-size: 24px; background: %1; color: %2; border-radius: 12px;").arg(css(p.btn), css(p.on_accent)));
  s += rule("QLabel", "about-name", QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "about-version",
            QStringLiteral("font-size: 12px; color: %1; border: 1px solid transparent; border-radius: 4px;").arg(css(p.ink_faint)));
  s += hover("QLabel", "about-version", QStringLiteral("color: %1;").arg(css(p.ink)));
  s += QStringLiteral("QLabel[role=\"about-version\"]:focus { border-color: %1; }\n").arg(accent);
  s += QStringLiteral("QWidget#about-links { border-top: 1px solid %1; }\n").arg(css(p.line));
  s += rule("QLabel", "storage-path", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "storage-progress", QStringLiteral("font-size: 12.5px; color: %1;").arg(css(p.ink_soft)));
  // The line is the frame's own fill, not a border; the sheet sets no thickness, so that has to
  // come from the widget's size.
  s += rule("QFrame", "settings-divider", QStringLiteral("background: %1; border: none;").arg(css(p.line)));
  // On and off differ in the fill alone; the label's text, in the surface colour, stays readable
  // as the mark on either one.
  for (const bool on : {false, true}) {
    s += rule("QLabel", on ? "sync-switch-on" : "sync-switch",
              QStringLiteral("border-radius: 10px; padding: 0 3px; background: %1; color: %2; font-size: 14px;")
                  .arg(css(on ? p.ok : p.line_strong), css(p.surface)));
  }
  s += rule("QLabel", "sync-push-busy",
            QStringLiteral("padding: 5px 12px; border-radius: 7px; font-size: 12.5px; background: %1; color: %2;")
                .arg(css(p.bg_muted), css(p.ink_faint)));
  s += rule("QLabel", "sync-push",
            QStringLiteral("padding: 5px 12px; border-radius: 7px; font-size: 12.5px; border: 1px solid %1; color: %2;")
                .arg(css(p.line_strong), css(p.ink)));
  // The tail shared by the three pen buttons. It is joined on after arg has run and starts with a
  // space, so each body before it must end with a semicolon.
  const QString pen = QStringLiteral(" font-size: 12.5px; padding: 5px 12px; border-radius: 7px;");
  // `%1` is both fill and border, so the button looks borderless yet is as large as the outlined
  // "pen-button", and focus still has a border to recolour.
  s += rule("QLabel", "pen-button-off",
            QStringLiteral("background: %1; color: %2; border: 1px solid %1;").arg(css(p.bg_muted), css(p.ink_faint)) + pen);
  s += rule("QLabel", "pen-button-primary",
            QStringLiteral("background: %1; color: %2; border: 1px solid %1;").arg(css(p.btn), css(p.on_accent)) + pen);
  s += rule("QLabel", "pen-button",
            QStringLiteral("background: transparent; color: %1; border: 1px solid %2;").arg(css(p.ink), css(p.line)) + pen);
  s += QStringLiteral("QLabel[role=\"pen-button-off\"]:focus, QLabel[role=\"pen-button-primary\"]:focus,"
                      " QLabel[role=\"pen-button\"]:focus { border-color: %1; }\n")
           .arg(accent);
  // The transparent border again keeps the room that the focus rule below colours, so focusing the
  // picker does not move its text.
  s += rule("QLabel", "settings-layout-pick",
            QStringLiteral("font-size: 13px; color: %1; padding: 4px 10px; border-radius: 6px; border: 1px solid transparent;")
                .arg(css(p.ink)));
  s += hover("QLabel", "settings-layout-pick", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += QStringLiteral("QLabel[role=\"settings-layout-pick\"]:focus { border-color: %1; }\n").arg(accent);
  return s;
}

}  // namespace tessomar_desktop::theme
