// The rules of the account's views: the sign-in page and the account card.

#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

QString account_login_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#login-page { background: %1; }\n").arg(css(p.bg));
  s += QStringLiteral("QWidget#login-card { background: %1; border: 1px solid %2; border-radius: 16px; }\n")
           .arg(css(p.surface), css(p.line));
  s += rule("QLabel", "login-badge",
            QStringLiteral("background: %1; color: %2; border-radius: 18px; font-size: 30px; font-weight: 700;")
                .arg(css(p.btn), css(p.on_accent)));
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
  s += rule("QLabel", "login-sell-dot", QStringLiteral("background: %1; border-radius: 3px;").arg(css(p.accent)));
  // Connecting: the whole button at 60 % opacity, and no hover.
  for (const bool connecting : {false, true}) {
    const float alpha = connecting ? 0.6f : 1.0f;
    const char* role = connecting ? "login-start-connecting" : "login-start";
    s += rule("QLabel", role,
              QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 12px 0; font-size: 15px; font-weight: 700;")
                  .arg(css(p.btn.with_alpha(p.btn.a * alpha)), css(p.on_accent.with_alpha(p.on_accent.a * alpha))));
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
  s += QStringLiteral("QWidget#account-loading, QWidget#account-card { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
           .arg(css(p.surface), css(p.line));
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

}  // namespace

QString account_rules(const Palette& p) {
  return account_login_rules(p) + account_card_rules(p);
}

}  // namespace tessomar_desktop::theme::sheet
