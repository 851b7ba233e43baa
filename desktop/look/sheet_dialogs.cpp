// The rules of the dialogs' family: the studio's history panel and the dialogs over the window.

#include <QString>

#include <utility>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

// A label of one ink at one size (and, where set, one weight), as the dialogs' texts are.
struct DialogsText {
  const char* role;
  // A pointer to a palette member rather than a colour, so one constant table serves whichever
  // palette is passed in.
  Rgba Palette::*ink;
  // A double, since many of these texts have half-pixel sizes.
  double px;
  // Zero means that no weight is written, and the label keeps the one it has from elsewhere.
  int weight;
};

// Each row becomes one QLabel rule of size, ink and, where set, weight. A text that also needs
// padding, a ground or a border has its own rule in the functions below instead; a role should not
// stand in both places.
constexpr DialogsText kDialogsTexts[] = {
    // The texts the dialogs share: the title (in the display face the view sets), the body, the
    // captions over fields, the hints, the warnings and dangers.
    {"dialogs-title", &Palette::ink, 17, 700},
    {"dialogs-body", &Palette::ink, 13.5, 0},
    {"dialogs-text", &Palette::ink, 13, 0},
    {"dialogs-soft", &Palette::ink_soft, 12.5, 0},
    {"dialogs-caption", &Palette::ink_soft, 12, 0},
    {"dialogs-hint", &Palette::ink_faint, 12.5, 0},
    {"dialogs-warn", &Palette::warn, 12.5, 0},
    {"dialogs-danger", &Palette::danger, 12.5, 0},
    {"dialogs-pref-label", &Palette::ink_faint, 12, 0},
    {"dialogs-import-title", &Palette::ink, 13, 600},
    // The history panel's moments and the files its last save left out.
    {"dialogs-history-time", &Palette::ink, 12.5, 0},
    {"dialogs-history-note", &Palette::accent_ink, 11.5, 0},
    {"dialogs-history-ago", &Palette::ink_faint, 11, 0},
    {"dialogs-skipped-title", &Palette::ink, 11, 500},
    {"dialogs-skipped-lines", &Palette::ink_faint, 11, 0},
};

// The first arg() writes the size, the second fills the weight and the ink together. The title
// becomes "font-size: 17px; font-weight: 700; color: ...", while a text of weight 0 puts an empty
// string in %2 and goes straight from size to colour.
QString dialogs_text_rule(const DialogsText& t, const Palette& p) {
  const QString weight = t.weight > 0 ? QStringLiteral(" font-weight: %1;").arg(t.weight) : QString();
  return rule("QLabel", t.role, QStringLiteral("font-size: %1px;%2 color: %3;").arg(t.px).arg(weight, css(p.*t.ink)));
}

// The same as `hover`, for keyboard focus.
QString dialogs_focus(const char* type, const char* role, const QString& body) {
  // All three markers are filled in one call, so nothing in `body` is taken for a marker. The
  // result reads like QLabel[role="dialogs-style-switch"]:focus { ... }.
  return QStringLiteral("%1[role=\"%2\"]:focus { %3 }\n").arg(QLatin1String(type), QLatin1String(role), body);
}

QString dialogs_history_rules(const Palette& p) {
  const QString ink = css(p.ink), faint = css(p.ink_faint);
  QString s;
  s += QStringLiteral("QWidget#history-panel { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
           .arg(css(p.surface), css(p.line_strong));
  s += rule("QLabel", "dialogs-history-title",
            QStringLiteral("padding: 9px 14px; border-bottom: 1px solid %1; font-size: 13px; font-weight: 600; color: %2;")
                .arg(css(p.line), ink));
  // The three autosave roles share padding and size and differ in ink alone, so the line stays in
  // place when its state turns to a warning or a danger.
  const std::pair<const char*, Rgba Palette::*> autosave[] = {
      {"dialogs-history-autosave", &Palette::ink_faint},
      {"dialogs-history-autosave-warn", &Palette::warn},
      {"dialogs-history-autosave-danger", &Palette::danger},
  };
  for (const auto& [role, colour] : autosave) {
    s += rule("QLabel", role, QStringLiteral("padding: 8px 14px; font-size: 12px; color: %1;").arg(css(p.*colour)));
  }
  s += rule("QLabel", "dialogs-history-explanation", QStringLiteral("padding: 10px 14px; font-size: 12px; color: %1;").arg(faint));
  // A busy button is faded by its colours and answers no hover.
  for (const bool busy : {false, true}) {
    const char* role = busy ? "dialogs-history-button-busy" : "dialogs-history-button";
    // Style sheets offer no opacity for an ordinary label, so the fade goes into the alpha of each
    // colour. It multiplies the alpha the colour already has: 0.5 becomes 0.3 on a busy button,
    // and the factor 1 leaves an idle one unchanged.
    const float fade = busy ? 0.6f : 1.0f;
    const Rgba wash = p.accent_soft.with_alpha(p.accent_soft.a * fade);
    const Rgba text = p.accent_ink.with_alpha(p.accent_ink.a * fade);
    s += rule("QLabel", role,
              QStringLiteral("margin: 0 10px 8px 10px; padding: 7px 12px; border-radius: 8px; background: %1; color: %2; "
                             "font-size: 12.5px; font-weight: 500;")
                  .arg(css(wash), css(text)));
    // The focus frame is written for both roles, so keyboard focus can still be seen while the
    // button is busy.
    s += dialogs_focus("QLabel", role, QStringLiteral("border: 1px solid %1;").arg(css(p.accent)));
    // Ground and text change together, because the text colour has to suit the solid button colour
    // that replaces the pale wash.
    if (!busy) s += hover("QLabel", role, QStringLiteral("background: %1; color: %2;").arg(css(p.btn), css(p.on_accent)));
  }
  s += QStringLiteral("QWidget#history-divider { background: %1; }\n").arg(css(p.line));
  s += rule("QLabel", "dialogs-history-empty", QStringLiteral("padding: 14px; font-size: 12.5px; color: %1;").arg(faint));
  s += rule("QLabel", "dialogs-history-footnote", QStringLiteral("padding: 0 12px 8px 12px; font-size: 11px; color: %1;").arg(faint));
  s += rule("QWidget", "dialogs-history-row", QStringLiteral("border-radius: 8px; background: transparent;"));
  s += hover("QWidget", "dialogs-history-row", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "dialogs-history-dot", QStringLiteral("border-radius: 2px; background: transparent;"));
  // A moment that is not kept has the same dot in a transparent colour, so the rows line up
  // whichever of the two roles they hold.
  s += rule("QLabel", "dialogs-history-dot-kept", QStringLiteral("border-radius: 2px; background: %1;").arg(css(p.btn)));
  const QString accent_ink = css(p.accent_ink), btn = css(p.btn);
  // %1 stands twice in the template, and one argument fills both places: the text and its outline
  // have the same ink.
  s += rule("QLabel", "dialogs-history-revert",
            QStringLiteral("padding: 3px 8px; border-radius: 6px; font-size: 11px; color: %1; border: 1px solid %1;").arg(accent_ink));
  // Hover and focus have one look, so the rule is written out with two selectors instead of
  // through the helpers. The border's colour changes with the ground; otherwise the outline would
  // stay in the text's old ink around the filled button.
  s += QStringLiteral("QLabel[role=\"dialogs-history-revert\"]:hover, QLabel[role=\"dialogs-history-revert\"]:focus "
                      "{ background: %1; color: %2; border-color: %1; }\n")
           .arg(btn, css(p.on_accent));
  s += rule("QScrollArea", "dialogs-skipped", QStringLiteral("border-radius: 8px; background: %1;").arg(css(p.bg_muted)));
  return s;
}

// The preference detail's pending mark and the recovery offer's two texts.
QString dialogs_modal_rules(const Palette& p) {
  QString s;
  // The mark is set in the warning ink on a muted ground, with little padding above and below so
  // that it stays a small pill beside its text.
  s += rule("QLabel", "dialogs-pref-pending",
            QStringLiteral("font-size: 11px; color: %1; background: %2; padding: 1px 8px; border-radius: 8px;")
                .arg(css(p.warn), css(p.bg_muted)));
  s += rule("QLabel", "dialogs-recovery-text",
            QStringLiteral("font-size: 13px; color: %1; background: %2; border-radius: 6px; padding: 6px 8px;")
                .arg(css(p.ink), css(p.tint)));
  return s;
}

// The import result's header and footer lines, its list and its button.
QString dialogs_import_rules(const Palette& p) {
  QString s;
  // One string holds three rules, and the line colour fills %1 in the first two. The header has
  // its line below and the footer has its line above, which sets both off from the list between
  // them; the list is transparent and shows the ground behind it.
  s += QStringLiteral("QWidget#import-result-header { background: transparent; border-bottom: 1px solid %1; }\n"
                      "QWidget#import-result-footer { background: transparent; border-top: 1px solid %1; }\n"
                      "QListView#import-result-list { background: transparent; }\n")
           .arg(css(p.line));
  s += rule("QLabel", "dialogs-import-close",
            QStringLiteral("padding: 6px 14px; border-radius: 8px; font-size: 12.5px; font-weight: 500; background: %1; color: %2;")
                .arg(css(p.btn), css(p.on_accent)));
  // Only the ground changes under the pointer; padding, corners and text colour stay as set above.
  s += hover("QLabel", "dialogs-import-close", QStringLiteral("background: %1;").arg(css(p.btn_hover)));
  return s;
}

// The paper style dialogs: the switch to the assistant's dialog and the base layout chips.
QString dialogs_style_rules(const Palette& p) {
  const QString accent = css(p.accent);
  QString s;
  // The transparent border keeps 1px free around the text. The focus rule names only a border
  // colour, so without this border it would have nothing to colour.
  s += rule("QLabel", "dialogs-style-switch",
            QStringLiteral("font-size: 12.5px; color: %1; border: 1px solid transparent; border-radius: 4px;").arg(css(p.accent_ink)));
  s += dialogs_focus("QLabel", "dialogs-style-switch", QStringLiteral("border-color: %1;").arg(accent));
  for (const bool chosen : {false, true}) {
    const char* role = chosen ? "dialogs-style-base-chosen" : "dialogs-style-base";
    // A chosen chip has the accent for its edge, the accent's ink and its soft wash; the others
    // have the line colour, soft ink and no ground. Box and text size are the same, so choosing a
    // chip does not move its neighbours.
    s += rule("QLabel", role,
              QStringLiteral("font-size: 12px; padding: 4px 10px; border-radius: 12px; border: 1px solid %1; color: %2; background: %3;")
                  .arg(css(chosen ? p.accent : p.line), css(chosen ? p.accent_ink : p.ink_soft),
                       chosen ? css(p.accent_soft) : QStringLiteral("transparent")));
    s += dialogs_focus("QLabel", role, QStringLiteral("border-color: %1;").arg(accent));
  }
  // The style dialogs' fields have room around what is typed in them.
  s += QStringLiteral("QWidget[role=\"dialogs-input\"] QLineEdit { padding: 6px 9px; font-size: 13px; }\n"
                      "QWidget[role=\"dialogs-input\"] QPlainTextEdit { padding: 4px 5px; font-size: 13px; }\n");
  return s;
}

// The project settings' fields and format pills, and the lifecycle dialogs' box and heading (whose
// face and size the dialog sets).
QString dialogs_project_rules(const Palette& p) {
  QString s;
  // The role sits on a widget around the field, and the rule reaches the field inside it. It has
  // to be repeated before each type: after the comma, a bare QPlainTextEdit would match every such
  // editor under the sheet. Both kinds of field then share one body.
  s += QStringLiteral("QWidget[role=\"dialogs-psettings-input\"] QLineEdit, QWidget[role=\"dialogs-psettings-input\"] QPlainTextEdit "
                      "{ background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 5px 10px; font-size: 13.5px; }\n")
           .arg(css(p.bg), css(p.ink), css(p.line_strong));
  s += rule("QLabel", "dialogs-psettings-format-chosen",
            QStringLiteral("font-size: 13px; font-weight: 600; color: %1; background: %2; border: 1px solid %3; "
                           "border-radius: 8px; padding: 5px 12px;")
                .arg(css(p.ink), css(p.bg_muted), css(p.line_strong)));
  // The transparent border takes the same room as the chosen pill's visible one. Only this role
  // gets a hover, so the format already chosen does not answer the pointer.
  s += rule("QLabel", "dialogs-psettings-format",
            QStringLiteral("font-size: 13px; color: %1; border: 1px solid transparent; border-radius: 8px; padding: 5px 12px;")
                .arg(css(p.ink_soft)));
  s += hover("QLabel", "dialogs-psettings-format", QStringLiteral("background: %1;").arg(css(p.tint)));
  // The ground and border belong to this outer box alone; the scroll area and rows inside are made
  // transparent below, so its 14px corners are not covered by a second ground.
  s += rule("QWidget", "dialogs-lifecycle-box",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(css(p.surface), css(p.line)));
  s += rule("QLabel", "dialogs-lifecycle-heading", QStringLiteral("color: %1;").arg(css(p.ink)));
  // The body's scroll area and its rows lie clear on the box.
  s += rule("QScrollArea", "dialogs-lifecycle-body", QStringLiteral("background: transparent;"));
  s += rule("QWidget", "dialogs-lifecycle-rows", QStringLiteral("background: transparent;"));
  return s;
}

}  // namespace

// Puts the table's plain texts first and then the five groups. No role is set twice, so the order
// does not matter now; it would as soon as two rules of equal weight named the same role, since
// the later one wins.
QString dialogs_rules(const Palette& p) {
  QString s;
  for (const DialogsText& t : kDialogsTexts) s += dialogs_text_rule(t, p);
  s += dialogs_history_rules(p);
  s += dialogs_modal_rules(p);
  s += dialogs_import_rules(p);
  s += dialogs_style_rules(p);
  s += dialogs_project_rules(p);
  return s;
}

}  // namespace tessomar_desktop::theme::sheet
