// The rules of the account's views: the sign-in page, the account card, the share dialog and its
// room report, the cloud backup's dialogs and the settings page's tabs.

#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

// A label of the share dialog: one size, weight and ink.
struct AccountShareLine {
  // Must equal the label's `role` property exactly, as it becomes the selector's attribute value;
  // a label with another text gets no rule from the table.
  const char* role;
  // A double because half pixels occur; QString::arg writes 12 as "12" and 12.5 as "12.5", so
  // whole sizes carry no decimals.
  double px;
  int weight;
  // A pointer to the palette's member, not a colour, so one constant table serves every theme; the
  // colour is read when the rules are built.
  Rgba Palette::*ink;
};

constexpr AccountShareLine kShareLines[] = {
    {"share-section", 12, 600, &Palette::ink_faint},
    {"share-failed", 12, 400, &Palette::danger},
    {"share-session", 12.5, 400, &Palette::ink_soft},
    {"share-session-alarm", 12.5, 400, &Palette::danger},
    {"share-member", 11, 400, &Palette::ink},
    {"share-quiet", 12, 400, &Palette::ink_soft},
    {"share-people", 12.5, 400, &Palette::ink},
    {"share-line", 12, 400, &Palette::ink},
    {"share-note", 11.5, 400, &Palette::ink_soft},
    {"share-warning", 11.5, 400, &Palette::warn},
    {"share-emptied-title", 12, 400, &Palette::warn},
    {"share-sync-title", 11.5, 600, &Palette::ink},
};

// A line of the cloud backup's dialogs: one size and ink, bold or of the label's own weight.
struct AccountCloudLine {
  const char* role;
  double px;
  Rgba Palette::*ink;
  // False leaves font-weight out of the rule altogether rather than writing 400, so a weight set
  // on the label's own font still counts.
  bool bold;
};

// Apart from the bold result title, no row sets a weight. The names group the rows by size: small
// is 12 px, text 12.5 and body 13.
constexpr AccountCloudLine kCloudLines[] = {
    {"cloud-small-faint", 12, &Palette::ink_faint, false},
    {"cloud-small-soft", 12, &Palette::ink_soft, false},
    {"cloud-small-danger", 12, &Palette::danger, false},
    {"cloud-small-warn", 12, &Palette::warn, false},
    {"cloud-text", 12.5, &Palette::ink, false},
    {"cloud-text-soft", 12.5, &Palette::ink_soft, false},
    {"cloud-body", 13, &Palette::ink, false},
    {"cloud-body-soft", 13, &Palette::ink_soft, false},
    {"cloud-body-accent", 13, &Palette::accent_ink, false},
    {"cloud-body-warn", 13, &Palette::warn, false},
    {"cloud-intro-title", 13.5, &Palette::ink, false},
    {"cloud-result-title", 17, &Palette::ink, true},
};

// The page and its card are matched by object name, the labels inside them by role. The box rules
// therefore reach only the widgets bearing those names and do not spread to child widgets.
QString account_login_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#login-page { background: %1; }\n").arg(css(p.bg));
  s += QStringLiteral("QWidget#login-card { background: %1; border: 1px solid %2; border-radius: 16px; }\n")
           .arg(css(p.surface), css(p.line));
  s += rule("QLabel", "login-badge",
            QStringLiteral("background: %1; color: %2; border-radius: 18px; font-size: 30px; font-weight: 700;")
                .arg(css(p.btn), css(p.on_accent)));
  // The sheet is built from the palette alone and does not know the window's language, so both
  // variants are written and the label chooses one by its role: false gives the "-zh" roles in
  // Kaiti SC, true the "-en" roles in Georgia. The family name is quoted in the rule because it
  // may contain a space.
  for (const bool english : {false, true}) {
    const QString family = display_family(english);
    s += rule("QLabel", english ? "login-title-en" : "login-title-zh",
              QStringLiteral("font-family: \"%1\"; font-size: 26px; color: %2;").arg(family, css(p.ink)));
    s += rule("QLabel", english ? "login-quote-en" : "login-quote-zh",
              QStringLiteral("font-family: \"%1\"; font-size: 15px; color: %2;").arg(family, css(p.ink)));
  }
  s += rule("QLabel", "login-subtitle", QStringLiteral("font-size: 14px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "login-quote-source", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QLabel", "login-sell", QStringLiteral("font-size: 13.5px; color: %1;").arg(css(p.ink)));
  // A radius of 3 px turns a label 6 px wide and high into a full dot; a larger one would only get
  // rounded corners.
  s += rule("QLabel", "login-sell-dot", QStringLiteral("background: %1; border-radius: 3px;").arg(css(p.accent)));
  // Connecting: the whole button at 60 % opacity, and no hover.
  for (const bool connecting : {false, true}) {
    // The factor multiplies the alpha the palette colour already has, so a translucent colour
    // keeps its proportion: 0.5 becomes 0.3 while connecting. Fill and text are both scaled, so
    // they fade together.
    const float alpha = connecting ? 0.6f : 1.0f;
    const char* role = connecting ? "login-start-connecting" : "login-start";
    s += rule("QLabel", role,
              QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 12px 0; font-size: 15px; font-weight: 700;")
                  .arg(css(p.btn.with_alpha(p.btn.a * alpha)), css(p.on_accent.with_alpha(p.on_accent.a * alpha))));
    // A hover rule for the connecting role would bring back the full-strength fill under the
    // pointer and make the button look ready to press.
    if (!connecting) s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(p.btn_hover)));
  }
  s += rule("QLabel", "login-problem", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.danger)));
  s += rule("QLabel", "login-pending", QStringLiteral("font-size: 14px; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "login-code",
            QStringLiteral("font-size: 24px; font-weight: 700; color: %1; background: %2; border-radius: 10px; padding: 10px 16px;")
                .arg(css(p.accent_ink), css(p.accent_soft)));
  s += rule("QLabel", "login-uri", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "login-open-browser", QStringLiteral("font-size: 13px; font-weight: 500; color: %1;").arg(css(p.accent_ink)));
  s += rule("QLabel", "login-cancel", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink_soft)));
  s += hover("QLabel", "login-cancel", QStringLiteral("color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "login-footnote", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  return s;
}

QString account_card_rules(const Palette& p) {
  QString s;
  // The loading placeholder and the loaded card share one rule, so the box keeps its fill, border
  // and corners when one gives way to the other.
  s += QStringLiteral("QWidget#account-loading, QWidget#account-card { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
           .arg(css(p.surface), css(p.line));
  // The order counts: `border: none` clears all four sides and border-top then puts one back. The
  // other way round, the line above the actions would vanish.
  s += QStringLiteral("QWidget#account-actions { border: none; border-top: 1px solid %1; }\n").arg(css(p.line));
  s += rule("QLabel", "account-loading-text", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink_soft)));
  // A circle: half the avatar's 56 px.
  s += rule("QLabel", "account-avatar",
            QStringLiteral("background: %1; color: %2; border-radius: 28px; font-size: 24px; font-weight: 700;")
                .arg(css(p.accent_soft), css(p.accent_ink)));
  s += rule("QLabel", "account-name", QStringLiteral("font-size: 16px; font-weight: 500; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "account-email", QStringLiteral("font-size: 12.5px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "account-logout",
            QStringLiteral("font-size: 12.5px; color: %1; border: 1px solid transparent; border-radius: 4px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "account-logout", QStringLiteral("color: %1;").arg(css(p.ink)));
  return s;
}

QString account_share_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#share-box { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
           .arg(css(p.surface), css(p.line_strong));
  s += QStringLiteral("QWidget#share-body { background: %1; }\n").arg(css(p.surface));
  s += QStringLiteral("QWidget#collab-emptied, QWidget#collab-last-sync { background: %1; border-radius: 8px; }\n")
           .arg(css(p.bg_muted));
  // Only the colour is set here; size and weight stay with the label's own font, unlike the
  // table's rows below, which fix all three.
  s += rule("QLabel", "share-heading", QStringLiteral("color: %1;").arg(css(p.ink)));
  // Each chained arg fills the lowest marker left, so size, weight and colour must come in that
  // order: the share-section row gives "font-size: 12px; font-weight: 600;" and then its colour.
  for (const AccountShareLine& l : kShareLines) {
    s += rule("QLabel", l.role,
              QStringLiteral("font-size: %1px; font-weight: %2; color: %3;").arg(l.px).arg(l.weight).arg(css(p.*l.ink)));
  }
  // The disabled button has a role of its own instead of a :disabled state. Font size, padding and
  // border match the enabled one, so switching the role does not resize the button; only the ink
  // is fainter and the hover rule is left out.
  for (const bool enabled : {true, false}) {
    const char* role = enabled ? "share-button" : "share-button-off";
    s += rule("QLabel", role,
              QStringLiteral("font-size: 12px; padding: 6px 12px; border: 1px solid %1; border-radius: 7px; color: %2;")
                  .arg(css(p.line_strong), css(enabled ? p.ink_soft : p.ink_faint)));
    if (enabled) s += hover("QLabel", role, QStringLiteral("border-color: %1; background: %2;").arg(css(p.accent), css(p.tint)));
  }
  s += rule("QLabel", "share-copy-link",
            QStringLiteral("font-size: 12.5px; font-weight: 600; padding: 7px 14px; border-radius: 8px; background: %1; color: %2;")
                .arg(css(p.accent), css(p.on_accent)));
  s += hover("QLabel", "share-copy-link", QStringLiteral("background: %1;").arg(css(p.btn_hover)));
  s += rule("QLabel", "share-done",
            QStringLiteral("font-size: 12.5px; font-weight: 500; padding: 7px 14px; border: 1px solid %1; border-radius: 8px;"
                           " background: %2; color: %3;")
                .arg(css(p.line_strong), css(p.surface), css(p.ink_faint)));
  // Only the border's colour changes under the pointer; the fill, text colour and border width
  // still come from the rule above, so nothing moves.
  s += hover("QLabel", "share-done", QStringLiteral("border-color: %1;").arg(css(p.accent)));
  return s;
}

QString account_cloud_rules(const Palette& p) {
  QString s;
  // The fill is the warning colour at 12 % alpha, so the surface behind shows through and tints it
  // in each theme, while the border uses the colour as the palette gives it.
  s += QStringLiteral("QWidget#sync-error-card { background: %1; border: 1px solid %2; border-radius: 8px; }\n")
           .arg(css(p.warn.with_alpha(0.12f)), css(p.warn));
  for (const AccountCloudLine& l : kCloudLines) {
    // The size goes in first as a number, then colour and weight together as texts. For a row that
    // is not bold the last marker becomes empty, leaving just "font-size: 12px; color: ...;" for a
    // small one.
    s += rule("QLabel", l.role,
              QStringLiteral("font-size: %1px; color: %2; %3")
                  .arg(l.px)
                  .arg(css(p.*l.ink), l.bold ? QStringLiteral("font-weight: 700;") : QString()));
  }
  s += rule("QLabel", "cloud-stop-text", QStringLiteral("font-size: 13px; font-weight: 500; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "cloud-warning",
            QStringLiteral("font-size: 13px; color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 12px;")
                .arg(css(p.ink), css(p.bg_raised), css(p.warn)));
  return s;
}

// The settings page's category tabs: the shown one on the accent's fill.
QString account_settings_tab_rules(const Palette& p) {
  QString s;
  s += rule("QLabel", "settings-tab-current",
            QStringLiteral("font-size: 13.5px; font-weight: 700; color: %1; background: %2; padding: 7px 11px;"
                           " border: 1px solid transparent; border-radius: 8px;")
                .arg(css(p.accent_ink), css(p.accent_soft)));
  // The transparent border takes up its pixel without being drawn, so the focus rule below can
  // colour it without shifting the text. Padding and border equal those of the current tab, which
  // differs in weight, ink and fill.
  s += rule("QLabel", "settings-tab",
            QStringLiteral("font-size: 13.5px; color: %1; background: transparent; padding: 7px 11px;"
                           " border: 1px solid transparent; border-radius: 8px;")
                .arg(css(p.ink_soft)));
  s += hover("QLabel", "settings-tab", QStringLiteral("background: %1;").arg(css(p.tint)));
  // Written out by hand because rule and hover cannot express :focus. The extra pseudo-state makes
  // these selectors more specific than the plain tab rules, so the accent border wins over the
  // transparent one for either role.
  s += QStringLiteral("QLabel[role=\"settings-tab-current\"]:focus, QLabel[role=\"settings-tab\"]:focus { border-color: %1; }\n")
           .arg(css(p.accent));
  return s;
}

}  // namespace

// Joins the views' rules into one text; each rule ends in a line break, so the pieces need no
// separator. No role or object name occurs in two of the groups, so their order here decides
// nothing. The text is built afresh from the palette on each call, and a new theme needs a new
// call.
QString account_rules(const Palette& p) {
  return account_login_rules(p) + account_card_rules(p) + account_share_rules(p) + account_cloud_rules(p) +
         account_settings_tab_rules(p);
}

}  // namespace tessomar_desktop::theme::sheet
