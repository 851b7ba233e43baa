// The rules of the views' named widgets. Each widget that takes its look from the theme carries the
// dynamic property `role`; this file gives each role its one rule, in the palette's colours, so the
// whole window restyles when the application sheet is installed again.

#include <QColor>
#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme {

namespace sheet {

QString rule(const char* type, const char* role, const QString& body) {
  return QStringLiteral("%1[role=\"%2\"] { %3 }\n").arg(QLatin1String(type), QLatin1String(role), body);
}

QString hover(const char* type, const char* role, const QString& body) {
  return QStringLiteral("%1[role=\"%2\"]:hover { %3 }\n").arg(QLatin1String(type), QLatin1String(role), body);
}

QString text_rule(const TextRole& r, const Palette& p) {
  return QStringLiteral("QLabel[role=\"%1\"] { color: %2; font-size: %3px; font-weight: %4; background: transparent; }\n")
      .arg(QLatin1String(r.role), css(p.*r.ink))
      .arg(r.px)
      .arg(r.weight);
}

}  // namespace sheet

namespace {

using sheet::hover;
using sheet::rule;
using sheet::text_rule;
using sheet::TextRole;

constexpr TextRole kTextRoles[] = {
    // The home page: the greeting line, the hero card, the library's totals and its project cards.
    {"home-today", &Palette::ink_soft, 13, 400},
    {"home-quote-source", &Palette::ink_faint, 11, 400},
    {"hero-kicker", &Palette::ink_soft, 12, 400},
    {"hero-title", &Palette::ink, 19, 700},
    {"hero-path", &Palette::ink_faint, 11.5, 400},
    {"hero-stats", &Palette::ink_soft, 13, 400},
    {"hero-arrow", &Palette::accent_ink, 30, 400},
    {"hero-hint", &Palette::ink_soft, 12.5, 400},
    {"hero-hint-start", &Palette::ink_soft, 13, 400},
    {"stat-label", &Palette::ink_soft, 12, 400},
    {"stat-value", &Palette::ink, 24, 700},
    {"home-note", &Palette::ink_faint, 12, 400},
    {"home-recent", &Palette::ink_soft, 13, 400},
    {"home-see-all", &Palette::accent_ink, 12.5, 400},
    {"project-card-title", &Palette::ink, 15, 700},
    {"project-card-stats", &Palette::ink_soft, 12, 400},
    // The assistant panel and its review.
    {"ai-title", &Palette::ink, 14, 700},
    {"ai-text", &Palette::ink, 12, 400},
    {"ai-text-soft", &Palette::ink_soft, 12, 400},
    {"ai-text-faint", &Palette::ink_faint, 12, 400},
    {"ai-error", &Palette::danger, 12, 400},
    {"ai-heading", &Palette::ink_faint, 11, 500},
    {"ai-small-faint", &Palette::ink_faint, 11, 400},
    {"ai-tiny-faint", &Palette::ink_faint, 10, 400},
    {"ai-capsule-count", &Palette::ink_faint, 10.5, 500},
};

QString home_rules(const Palette& p) {
  QString s;
  for (const bool english : {false, true}) {
    s += QStringLiteral("QLabel[role=\"home-quote-%1\"] { color: %2; font-size: 14px; font-weight: 400; "
                        "background: transparent; font-family: \"%3\"; }\n")
             .arg(english ? "en" : "zh", css(p.ink), display_family(english));
  }
  s += QStringLiteral("QFrame#home-greeting, QFrame[role=\"stat-card\"] { background: %1; border: 1px solid %2; "
                      "border-radius: 12px; }\n")
           .arg(css(p.surface), css(p.line));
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

// The conversation page: its history side, header, turns and hit cards, the question box and the
// question before the whole history is cleared.
QString chat_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), line = css(p.line),
                strong = css(p.line_strong), accent = css(p.accent), accent_ink = css(p.accent_ink);
  QString s;
  s += QStringLiteral("QWidget#chat { background: %1; color: %2; }\n").arg(css(p.bg), ink);
  s += QStringLiteral("QWidget#chat-side { background: %1; border-right: 1px solid %2; }\n").arg(css(p.surface), line);
  s += QStringLiteral("QScrollArea#chat-hist-scroll, QScrollArea#chat-hist-scroll > QWidget > QWidget"
                      " { background: transparent; }\n");
  s += QStringLiteral("QScrollArea#chat-stream, QWidget#chat-stream-content { background: transparent; }\n");
  s += rule("QLabel", "chat-small-button",
            QStringLiteral("font-size: 12px; color: %1; border: 1px solid %2; border-radius: 6px; padding: 2px 9px;")
                .arg(soft, strong));
  s += hover("QLabel", "chat-small-button", QStringLiteral("color: %1; border-color: %2;").arg(accent_ink, accent));
  s += rule("QLabel", "chat-seal-question", QStringLiteral("background: %1; border-radius: 11px;").arg(soft));
  s += rule("QLabel", "chat-seal-answer", QStringLiteral("background: %1; border-radius: 11px;").arg(accent));
  s += rule("QLabel", "chat-seal-welcome", QStringLiteral("background: %1; border-radius: 30px;").arg(accent));
  s += rule("QLabel", "chat-icon-button", QStringLiteral("background: transparent; border-radius: 5px;"));
  s += hover("QLabel", "chat-icon-button", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "chat-icon-button-on", QStringLiteral("background: %1; border-radius: 5px;").arg(css(p.tint)));
  s += hover("QLabel", "chat-icon-button-on", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "chat-side-title", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  s += rule("QLabel", "chat-new-in-side",
            QStringLiteral("font-size: 12.5px; border: 1px solid %1; border-radius: 8px; padding: 6px 10px;").arg(line));
  s += hover("QLabel", "chat-new-in-side", QStringLiteral("border-color: %1; color: %2;").arg(accent, accent_ink));
  s += rule("QLabel", "chat-hist-empty", QStringLiteral("font-size: 12px; color: %1; padding: 10px 6px;").arg(faint));
  s += rule("QLabel", "chat-hist-group", QStringLiteral("font-size: 11px; color: %1; padding: 12px 6px 4px 6px;").arg(faint));
  s += rule("QWidget", "chat-hist-row-open", QStringLiteral("background: %1; border-radius: 6px;").arg(css(p.accent_soft)));
  s += rule("QWidget", "chat-hist-row", QStringLiteral("border-radius: 6px;"));
  s += hover("QWidget", "chat-hist-row", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "chat-hist-title-open", QStringLiteral("font-size: 12.5px; color: %1;").arg(accent_ink));
  s += rule("QLabel", "chat-hist-title", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += rule("QLabel", "chat-hist-remove", QStringLiteral("font-size: 12px; color: %1; border-radius: 4px;").arg(faint));
  s += hover("QLabel", "chat-hist-remove", QStringLiteral("background: %1; color: %2;").arg(css(p.tint), css(p.danger)));
  s += rule("QLabel", "chat-hist-retry",
            QStringLiteral("margin: 6px; padding: 8px; border: 1px solid %1; border-radius: 6px; font-size: 11px; color: %2;")
                .arg(line, soft));
  s += hover("QLabel", "chat-hist-retry", QStringLiteral("border-color: %1; color: %2;").arg(accent, accent_ink));
  s += rule("QLabel", "chat-hist-clearing", QStringLiteral("font-size: 11px; color: %1; padding: 10px 6px;").arg(css(p.danger)));
  s += rule("QLabel", "chat-hist-loading", QStringLiteral("font-size: 11px; color: %1; padding: 10px 6px;").arg(faint));
  s += rule("QLabel", "chat-expand", QStringLiteral("border: 1px solid %1; border-radius: 8px;").arg(strong));
  s += hover("QLabel", "chat-expand", QStringLiteral("border-color: %1;").arg(accent));
  for (const bool english : {false, true}) {
    const QString family = display_family(english);
    s += rule("QLabel", english ? "chat-title-en" : "chat-title-zh",
              QStringLiteral("font-family: '%1'; font-size: 22px; font-weight: 700;").arg(family));
    s += rule("QLabel", english ? "chat-hello-en" : "chat-hello-zh",
              QStringLiteral("font-family: '%1'; font-size: 20px; font-weight: 700;").arg(family));
  }
  s += rule("QLabel", "chat-new-chat", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += hover("QLabel", "chat-new-chat", QStringLiteral("color: %1;").arg(accent_ink));
  s += rule("QLabel", "chat-chip-on",
            QStringLiteral("font-size: 12px; padding: 4px 10px; border-radius: 12px; border: 1px solid %1; background: %2;"
                           " color: %3;")
                .arg(accent, css(p.accent_soft), accent_ink));
  s += rule("QLabel", "chat-chip",
            QStringLiteral("font-size: 12px; padding: 4px 10px; border-radius: 12px; border: 1px solid %1; color: %2;")
                .arg(line, soft));
  s += rule("QLabel", "chat-proj-more", QStringLiteral("font-size: 12px; padding: 4px 6px; color: %1;").arg(soft));
  s += hover("QLabel", "chat-proj-more", QStringLiteral("color: %1;").arg(accent_ink));
  s += rule("QFrame", "chat-card-lit",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(p.accent_soft), accent));
  s += rule("QFrame", "chat-card",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(p.surface), line));
  s += rule("QLabel", "chat-card-number", QStringLiteral("font-size: 12px; font-weight: 700; color: %1;").arg(accent_ink));
  s += rule("QLabel", "chat-card-title", QStringLiteral("font-size: 13.5px; font-weight: 500;"));
  s += rule("QLabel", "chat-card-source", QStringLiteral("font-size: 11.5px; color: %1;").arg(faint));
  s += rule("QLabel", "chat-quiet", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += rule("QLabel", "chat-question", QStringLiteral("font-size: 15px; font-weight: 500; padding-top: 1px;"));
  s += rule("QLabel", "chat-said", QStringLiteral("font-size: 13.5px;"));
  s += rule("QLabel", "chat-note", QStringLiteral("font-size: 12px; color: %1;").arg(soft));
  s += rule("QLabel", "chat-answer", QStringLiteral("font-size: 14.5px; line-height: 24px;"));
  s += rule("QLabel", "chat-try",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 18px; padding: 10px 18px; font-size: 15px;"
                           " color: %3;")
                .arg(css(p.surface), line, soft));
  s += hover("QLabel", "chat-try", QStringLiteral("border-color: %1; color: %2;").arg(accent, accent_ink));
  s += rule("QLabel", "chat-pending-question", QStringLiteral("font-size: 15px; font-weight: 500;"));
  s += rule("QLabel", "chat-loading", QStringLiteral("font-size: 13px; color: %1;").arg(soft));
  s += rule("QWidget", "chat-composer",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;").arg(css(p.surface), line));
  s += rule("QWidget", "chat-composer-focused",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;").arg(css(p.surface), accent));
  s += rule("QLabel", "chat-send-hint",
            QStringLiteral("font-size: 10px; color: %1; border: 1px solid %2; border-radius: 4px; padding: 1px 4px;")
                .arg(faint, line));
  s += rule("QLabel", "chat-send",
            QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 5px 14px; font-size: 13px;")
                .arg(css(p.btn), css(p.on_accent)));
  s += hover("QLabel", "chat-send", QStringLiteral("background: %1;").arg(css(p.btn_hover)));
  s += rule("QLabel", "chat-clear-text", QStringLiteral("font-size: 13px; color: %1;").arg(ink));
  s += rule("QLabel", "chat-clear-cancel",
            QStringLiteral("font-size: 13px; color: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 14px;")
                .arg(ink, strong));
  s += hover("QLabel", "chat-clear-cancel", QStringLiteral("border-color: %1;").arg(accent));
  s += rule("QLabel", "chat-clear-go",
            QStringLiteral("font-size: 13px; color: %1; background: %2; border-radius: 8px; padding: 6px 14px;")
                .arg(css(p.on_accent), css(p.danger)));
  s += hover("QLabel", "chat-clear-go", QStringLiteral("background: %1;").arg(css(p.danger)));
  s += rule("QLabel", "chat-clear-go-waiting",
            QStringLiteral("font-size: 13px; color: %1; background: %2; border-radius: 8px; padding: 6px 14px;")
                .arg(faint, css(p.bg_muted)));
  s += hover("QLabel", "chat-clear-go-waiting", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  return s;
}

// The assistant panel: its frame, tabs and footer, the typesetting request form, a report's
// imagery capsules, and the review's boxes and rows.
QString ai_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), line = css(p.line),
                muted = css(p.bg_muted);
  QString s;
  s += QStringLiteral("QWidget#ai-panel { background: %1; border-left: 1px solid %2; }\n").arg(css(p.surface), line);
  s += QStringLiteral("QWidget#ai-header { border-bottom: 1px solid %1; }\n").arg(line);
  s += QStringLiteral("QWidget#ai-tabs { border-bottom: 1px solid %1; }\n").arg(line);
  s += QStringLiteral("QWidget#ai-body-content, QWidget#ai-suggestion-rows { background: %1; }\n").arg(css(p.surface));
  s += QStringLiteral("QWidget#ai-review-confirmation { background: %1; border-radius: 8px; }\n").arg(muted);
  s += QStringLiteral("QWidget#ai-blocked { background: %1; border-radius: 6px; }\n").arg(muted);
  s += rule("QLabel", "ai-close", QStringLiteral("font-size: 14px; color: %1; border-radius: 6px;").arg(soft));
  s += hover("QLabel", "ai-close", QStringLiteral("color: %1;").arg(ink));
  s += rule("QLabel", "ai-tab-on",
            QStringLiteral("padding: 4px 8px; border-radius: 6px; font-size: 12px; font-weight: 500; background: %1; color: %2;")
                .arg(muted, ink));
  s += rule("QLabel", "ai-tab",
            QStringLiteral("padding: 4px 8px; border-radius: 6px; font-size: 12px; font-weight: 400; background: transparent;"
                           " color: %1;")
                .arg(soft));
  s += rule("QLabel", "ai-footer",
            QStringLiteral("font-size: 11px; color: %1; border-top: 1px solid %2; padding: 8px 16px;").arg(soft, line));
  s += rule("QLabel", "ai-example",
            QStringLiteral("min-height: 26px; padding: 0 10px; border-radius: 14px; border: 1px solid %1; font-size: 11px;"
                           " color: %2;")
                .arg(line, soft));
  s += hover("QLabel", "ai-example", QStringLiteral("border-color: %1; color: %2;").arg(css(p.line_strong), ink));
  s += rule("QLabel", "ai-make-style", QStringLiteral("font-size: 11.5px; color: %1;").arg(css(p.accent_ink)));
  s += hover("QLabel", "ai-make-style", QStringLiteral("color: %1;").arg(ink));
  s += rule("QLabel", "ai-save-prompt",
            QStringLiteral("padding: 0 10px; border-radius: 14px; font-size: 11px; color: %1;").arg(css(p.accent_ink)));
  s += rule("QWidget", "ai-prompt-pill", QStringLiteral("border: 1px solid %1; border-radius: 14px;").arg(line));
  s += hover("QWidget", "ai-prompt-pill", QStringLiteral("border-color: %1;").arg(css(p.line_strong)));
  s += rule("QLabel", "ai-prompt-name", QStringLiteral("font-size: 11px; color: %1; border: none;").arg(soft));
  s += hover("QLabel", "ai-prompt-name", QStringLiteral("color: %1;").arg(ink));
  s += rule("QLabel", "ai-prompt-remove", QStringLiteral("font-size: 11px; color: %1; border: none;").arg(faint));
  s += hover("QLabel", "ai-prompt-remove", QStringLiteral("color: %1;").arg(ink));
  s += rule("QWidget", "ai-capsule", QStringLiteral("background: %1; border-radius: 11px;").arg(muted));
  s += rule("QLabel", "ai-capsule-more",
            QStringLiteral("font-size: 11px; color: %1; padding: 3px 8px; background: transparent;").arg(faint));
  s += rule("QLabel", "ai-typst-toggle",
            QStringLiteral("padding: 2px 6px; border-radius: 6px; font-size: 11px; color: %1;").arg(soft));
  s += hover("QLabel", "ai-typst-toggle", QStringLiteral("color: %1;").arg(ink));
  s += rule("QLabel", "ai-typst-source",
            QStringLiteral("font-size: 11px; color: %1; background: %2; border-radius: 6px; padding: 10px;").arg(soft, muted));
  s += rule("QPushButton", "ai-small-button", QStringLiteral("font-size: 11px; padding: 2px 8px; min-height: 22px;"));
  s += rule("QWidget", "ai-suggestion",
            QStringLiteral("background: %1; border-radius: 8px; border: 1px solid %1;").arg(muted));
  s += rule("QWidget", "ai-suggestion-located",
            QStringLiteral("background: %1; border-radius: 8px; border: 1px solid %2;").arg(muted, css(p.line_strong)));
  return s;
}

// The deleted cards: under the side bar's tree, and the trash page's lists.
QString trash_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QScrollArea#trash-items, QScrollArea#trash-items > QWidget > QWidget { background: %1; }\n")
           .arg(css(p.surface));
  s += hover("QFrame", "trash-row", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "trash-name", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "trash-page-title", QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(css(p.ink_soft)));
  s += rule("QFrame", "trash-page-row",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(p.surface), css(p.line)));
  s += rule("QLabel", "trash-page-name", QStringLiteral("font-size: 14px; color: %1;").arg(css(p.ink)));
  for (const bool danger : {false, true}) {
    const char* role = danger ? "trash-page-button-danger" : "trash-page-button";
    s += rule("QLabel", role,
              QStringLiteral("font-size: 12.5px; color: %1; border: 1px solid %2; border-radius: 8px; padding: 5px 12px;")
                  .arg(css(p.ink_soft), css(p.line_strong)));
    s += hover("QLabel", role,
               QStringLiteral("color: %1; border-color: %2;").arg(css(danger ? p.danger : p.accent_ink),
                                                                   css(danger ? p.danger : p.accent)));
  }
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
    s += rule("QFrame", role,
              QStringLiteral("background: %1; border: %2px solid %3; border-radius: 10px;")
                  .arg(css(p.surface))
                  .arg(selected ? 2 : 1)
                  .arg(css(selected ? p.accent : p.line)));
    s += hover("QFrame", role, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  s += rule("QLabel", "projects-icon-button", QStringLiteral("border-radius: 6px;"));
  s += hover("QLabel", "projects-icon-button", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "project-tile-more", QStringLiteral("color: %1; border-radius: 6px; font-size: 16px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "project-tile-more", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "project-tile-title", QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(css(p.ink)));
  s += rule("QLabel", "project-tile-stats", QStringLiteral("color: %1; font-size: 11.5px;").arg(css(p.ink_soft)));
  s += rule("QLabel", "projects-note", QStringLiteral("color: %1; font-size: 13px;").arg(css(p.ink_soft)));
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

// The pop-up menus: their box and rows.
QString menu_rules(const Palette& p) {
  QString s;
  s += rule("QFrame", "menu-box",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(p.surface), css(p.line_strong)));
  s += rule("QWidget", "menu-row", QStringLiteral("border-radius: 7px;"));
  s += hover("QWidget", "menu-row", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "menu-mark", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QLabel", "menu-mark-danger", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.danger)));
  s += rule("QLabel", "menu-label", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "menu-label-danger", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.danger)));
  return s;
}

// The export dialog: its title, the format switch, the more-options rows and the buttons.
QString export_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), accent_ink = css(p.accent_ink);
  QString s;
  s += QStringLiteral("QWidget#export-formats { background: %1; border-radius: 9px; }\n").arg(css(p.bg_muted));
  s += QStringLiteral("QWidget#export-buttons { background: transparent; border-top: 1px solid %1; }\n").arg(css(p.line));
  s += rule("QLabel", "export-title",
            QStringLiteral("padding: 16px 18px 12px 18px; font-size: 14.5px; font-weight: 600; color: %1;").arg(ink));
  for (const bool chosen : {false, true}) {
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
  s += rule("QLabel", "export-dest-once", QStringLiteral("font-size: 12px; color: %1;").arg(accent_ink));
  s += rule("QLabel", "export-dest-pick", QStringLiteral("font-size: 12px; color: %1;").arg(accent_ink));
  s += rule("QLabel", "export-cancel",
            QStringLiteral("padding: 7px 14px; border-radius: 8px; font-size: 13px; color: %1; border: 1px solid %2;")
                .arg(soft, css(p.line_strong)));
  s += hover("QLabel", "export-cancel", QStringLiteral("border-color: %1;").arg(css(p.accent)));
  for (const bool running : {false, true}) {
    const char* role = running ? "export-do-running" : "export-do";
    s += rule("QLabel", role,
              QStringLiteral("padding: 7px 16px; border-radius: 8px; font-size: 13px; font-weight: 500; background: %1; color: %2;")
                  .arg(css(running ? p.bg_muted : p.btn), css(running ? p.ink_faint : p.on_accent)));
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(running ? p.bg_muted : p.btn_hover)));
  }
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
  s += QStringLiteral("QScrollArea#np-tpls, QWidget#np-tpls-page { background: transparent; }\n");
  s += rule("QLabel", "np-title", QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(ink));
  s += rule("QLabel", "np-close", QStringLiteral("border-radius: 6px; color: %1;").arg(soft));
  s += hover("QLabel", "np-close", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "np-category", QStringLiteral("border-radius: 8px; background: transparent;"));
  s += hover("QLabel", "np-category", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "np-category-chosen", QStringLiteral("border-radius: 8px; background: %1;").arg(accent_soft));
  s += hover("QLabel", "np-category-chosen", QStringLiteral("background: %1;").arg(accent_soft));
  for (const bool chosen : {false, true}) {
    s += rule("QLabel", chosen ? "np-category-label-chosen" : "np-category-label",
              QStringLiteral("font-size: 13px; color: %1; background: transparent;").arg(chosen ? css(p.accent_ink) : ink));
  }
  s += rule("QLabel", "np-heading", QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(ink));
  for (const bool chosen : {false, true}) {
    const char* role = chosen ? "np-template-chosen" : "np-template";
    s += rule("QLabel", role,
              QStringLiteral("border-radius: 10px; border: 1px solid %1; background: %2;")
                  .arg(chosen ? accent : css(p.line), chosen ? accent_soft : css(p.surface)));
    s += hover("QLabel", role, QStringLiteral("border-color: %1;").arg(accent));
  }
  s += rule("QLabel", "np-template-name",
            QStringLiteral("font-size: 13px; font-weight: 700; color: %1; background: transparent; border: none;").arg(ink));
  s += rule("QLabel", "np-template-blurb",
            QStringLiteral("font-size: 11.5px; color: %1; background: transparent; border: none;").arg(faint));
  s += rule("QLabel", "np-field-label", QStringLiteral("font-size: 13px; color: %1;").arg(soft));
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

// The jump list and the command palette: group headings, rows, tabs and the list's notes.
QString jump_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint);
  QString s;
  s += rule("QLabel", "jump-heading",
            QStringLiteral("padding: 10px 12px 4px 12px; font-size: 10.5px; font-weight: 600; color: %1;").arg(faint));
  s += rule("QLabel", "jump-row", QStringLiteral("border-radius: 9px; background: transparent;"));
  s += rule("QLabel", "jump-row-lit", QStringLiteral("border-radius: 9px; background: %1;").arg(css(p.accent_soft)));
  s += hover("QLabel", "jump-row", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += hover("QLabel", "jump-row-lit", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "jump-row-inert", QStringLiteral("border-radius: 9px; background: transparent;"));
  s += rule("QLabel", "jump-row-inert-lit", QStringLiteral("border-radius: 9px; background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "jump-icon", QStringLiteral("font-size: 14px; color: %1; background: transparent;").arg(soft));
  s += rule("QLabel", "jump-icon-inert", QStringLiteral("font-size: 14px; color: %1; background: transparent;").arg(faint));
  s += rule("QLabel", "jump-text", QStringLiteral("font-size: 13.5px; font-weight: 500; color: %1; background: transparent;").arg(ink));
  s += rule("QLabel", "jump-text-inert",
            QStringLiteral("font-size: 13.5px; font-weight: 500; color: %1; background: transparent;").arg(faint));
  s += rule("QLabel", "jump-side-reason", QStringLiteral("font-size: 10.5px; color: %1; background: transparent;").arg(css(p.warn)));
  s += rule("QLabel", "jump-side-chip",
            QStringLiteral("font-size: 11px; color: %1; background: %2; padding: 1px 6px; border-radius: 5px;")
                .arg(soft, css(p.bg_muted)));
  s += rule("QLabel", "jump-side", QStringLiteral("font-size: 10.5px; color: %1; background: transparent;").arg(faint));
  s += rule("QLabel", "jump-tab-on",
            QStringLiteral("padding: 3px 10px; border-radius: 6px; font-size: 11.5px; color: %1; background: %2;")
                .arg(css(p.accent_ink), css(p.accent_soft)));
  s += rule("QLabel", "jump-tab",
            QStringLiteral("padding: 3px 10px; border-radius: 6px; font-size: 11.5px; color: %1; background: transparent;").arg(faint));
  s += rule("QLabel", "jump-empty", QStringLiteral("padding: 16px 12px; font-size: 12.5px; color: %1;").arg(faint));
  s += rule("QLabel", "jump-find-exit",
            QStringLiteral("margin: 0 6px 6px 6px; padding: 8px 10px; border-radius: 7px; font-size: 13px; color: %1;").arg(ink));
  s += hover("QLabel", "jump-find-exit", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "jump-total",
            QStringLiteral("padding: 8px 16px; font-size: 11px; color: %1; border-top: 1px solid %2;").arg(faint, css(p.line)));
  return s;
}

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

// The settings page's building blocks: its section cards and headings, its labels (an ink, a size
// and a weight named by properties), links, the gear of a row and the segmented pills of a choice.
QString settings_rules(const Palette& p) {
  const QString accent = css(p.accent);
  QString s;
  s += rule("QFrame", "settings-card",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;").arg(css(p.surface), css(p.line)));
  s += rule("QLabel", "settings-heading",
            QStringLiteral("font-size: 13px; font-weight: 700; color: %1; background: transparent;").arg(css(p.ink_soft)));
  s += rule("QLabel", "settings-text", QStringLiteral("background: transparent; border: none;"));
  for (const NamedInk& ink : kInks) {
    s += QStringLiteral("QLabel[role=\"settings-text\"][ink=\"%1\"] { color: %2; }\n")
             .arg(QLatin1String(ink.name), css(p.*ink.ink));
  }
  for (const TextSize size : kTextSizes) {
    s += QStringLiteral("QLabel[role=\"settings-text\"][px=\"%1\"] { font-size: %1px; }\n").arg(text_px(size));
  }
  for (const int weight : {500, 600}) {
    s += QStringLiteral("QLabel[role=\"settings-text\"][weight=\"%1\"] { font-weight: %1; }\n").arg(weight);
  }
  s += rule("QLabel", "settings-link",
            QStringLiteral("font-size: 12.5px; font-weight: 500; color: %1; border: 1px solid transparent; border-radius: 4px;")
                .arg(css(p.accent_ink)));
  s += rule("QLabel", "settings-muted-link",
            QStringLiteral("font-size: 12.5px; color: %1; border: 1px solid transparent; border-radius: 4px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "settings-muted-link", QStringLiteral("color: %1;").arg(css(p.ink)));
  for (const bool on : {false, true}) {
    const char* role = on ? "settings-gear-on" : "settings-gear";
    s += rule("QLabel", role,
              QStringLiteral("background: %1; border: 1px solid transparent; border-radius: 5px;")
                  .arg(on ? css(p.accent_soft) : QStringLiteral("transparent")));
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  s += rule("QFrame", "settings-pills", QStringLiteral("background: %1; border-radius: 8px;").arg(css(p.bg_muted)));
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
  const QString accent = css(p.accent);
  QString s;
  s += rule("QFrame", "prefs-tile",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(css(p.surface), css(p.line)));
  s += rule("QFrame", "prefs-new-tile",
            QStringLiteral("background: transparent; border: 2px dashed %1; border-radius: 14px;").arg(css(p.line_strong)));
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
  s += rule("QLabel", "prefs-tab-on",
            QStringLiteral("font-size: 13px; font-weight: 500; color: %1; padding: 6px 10px; border: none;"
                           " border-bottom: 2px solid %2;")
                .arg(css(p.ink), accent));
  s += rule("QLabel", "prefs-tab", QStringLiteral("font-size: 13px; color: %1; padding: 6px 10px; border: none;").arg(css(p.ink_faint)));
  s += QStringLiteral("QLabel[role=\"prefs-tab-on\"]:focus, QLabel[role=\"prefs-tab\"]:focus { color: %1; }\n").arg(accent);
  for (const bool enabled : {false, true}) {
    const char* role = enabled ? "prefs-page-button" : "prefs-page-button-off";
    s += rule("QLabel", role,
              QStringLiteral("font-size: 12.5px; color: %1; padding: 4px 10px; border: 1px solid transparent; border-radius: 4px;")
                  .arg(css(enabled ? p.ink_soft : p.ink_faint)));
    s += QStringLiteral("QLabel[role=\"%1\"]:focus { border-color: %2; }\n").arg(QLatin1String(role), accent);
  }
  s += QStringLiteral("QWidget#prefs-tabs { border-bottom: 1px solid %1; }\n").arg(css(p.line));
  return s;
}

// The look category: the theme cards (each swatch in its own theme's colours, whichever theme is
// installed), the prose font's picker and the sample of the writing column.
QString look_rules(const Palette& p) {
  QString s;
  for (const ThemeKind kind : {ThemeKind::paper, ThemeKind::night, ThemeKind::sepia, ThemeKind::slate}) {
    const Palette own = pal(kind);
    const std::string name(stored_name(kind));
    s += QStringLiteral("QFrame[role=\"theme-swatch-%1\"] { background: %2; border: 1px solid %3; border-radius: 6px; }\n"
                        "QFrame[role=\"theme-swatch-dot-%1\"] { background: %4; border-radius: 3px; }\n"
                        "QFrame[role=\"theme-swatch-bar-%1\"] { background: %5; border-radius: 2px; }\n")
             .arg(QString::fromStdString(name), css(own.bg), css(own.line), css(own.accent), css(own.ink));
  }
  for (const bool current : {false, true}) {
    const char* role = current ? "theme-card-current" : "theme-card";
    s += rule("QFrame", role,
              QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                  .arg(current ? css(p.accent_soft) : QStringLiteral("transparent"), css(current ? p.accent : p.line)));
    s += QStringLiteral("QFrame[role=\"%1\"]:focus { border-color: %2; }\n").arg(QLatin1String(role), css(p.accent_ink));
  }
  s += rule("QLabel", "settings-font-pick",
            QStringLiteral("font-size: 12.5px; color: %1; padding: 4px 10px; border-radius: 6px; border: 1px solid transparent;")
                .arg(css(p.ink)));
  s += hover("QLabel", "settings-font-pick", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += QStringLiteral("QLabel[role=\"settings-font-pick\"]:focus { border-color: %1; }\n").arg(css(p.accent));
  s += QStringLiteral("QFrame#settings-sample-box { background: %1; border: 1px solid %2; border-radius: 10px; }\n")
           .arg(css(p.bg), css(p.line));
  return s;
}

// A button of the assistant's category: its border's ink (none when null), corners, padding, text
// size and ink; every one turns to the text colour under the pointer.
struct EngineButton {
  const char* role;
  Rgba Palette::*border;
  int radius;
  int across;
  int down;
  double px;
  Rgba Palette::*ink;
};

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

// The assistant's category: the engines' cards and buttons, the question before a switch, and the
// note of an index being built again.
QString engine_rules(const Palette& p) {
  QString s;
  for (const EngineButton& b : kEngineButtons) {
    s += rule("QLabel", b.role,
              QStringLiteral("font-size: %1px; color: %2; border: 1px solid %3; border-radius: %4px; padding: %5px %6px;"
                             " background: transparent;")
                  .arg(b.px)
                  .arg(css(p.*b.ink), b.border ? css(p.*b.border) : QStringLiteral("transparent"))
                  .arg(b.radius)
                  .arg(b.down)
                  .arg(b.across));
    s += hover("QLabel", b.role, QStringLiteral("color: %1;").arg(css(p.ink)));
    s += QStringLiteral("QLabel[role=\"%1\"]:focus { border-color: %2; }\n").arg(QLatin1String(b.role), css(p.accent));
  }
  s += rule("QLabel", "engine-busy",
            QStringLiteral("font-size: 12.5px; color: %1; background: %2; border-radius: 7px; padding: 5px 12px;")
                .arg(css(p.ink_faint), css(p.bg_muted)));
  s += rule("QFrame", "engine-card",
            QStringLiteral("background: transparent; border: 1px solid %1; border-radius: 8px;").arg(css(p.line)));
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
  s += rule("QFrame", "settings-divider", QStringLiteral("background: %1; border: none;").arg(css(p.line)));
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
  const QString pen = QStringLiteral(" font-size: 12.5px; padding: 5px 12px; border-radius: 7px;");
  s += rule("QLabel", "pen-button-off",
            QStringLiteral("background: %1; color: %2; border: 1px solid %1;").arg(css(p.bg_muted), css(p.ink_faint)) + pen);
  s += rule("QLabel", "pen-button-primary",
            QStringLiteral("background: %1; color: %2; border: 1px solid %1;").arg(css(p.btn), css(p.on_accent)) + pen);
  s += rule("QLabel", "pen-button",
            QStringLiteral("background: transparent; color: %1; border: 1px solid %2;").arg(css(p.ink), css(p.line)) + pen);
  s += QStringLiteral("QLabel[role=\"pen-button-off\"]:focus, QLabel[role=\"pen-button-primary\"]:focus,"
                      " QLabel[role=\"pen-button\"]:focus { border-color: %1; }\n")
           .arg(accent);
  s += rule("QLabel", "settings-layout-pick",
            QStringLiteral("font-size: 13px; color: %1; padding: 4px 10px; border-radius: 6px; border: 1px solid transparent;")
                .arg(css(p.ink)));
  s += hover("QLabel", "settings-layout-pick", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += QStringLiteral("QLabel[role=\"settings-layout-pick\"]:focus { border-color: %1; }\n").arg(accent);
  return s;
}

}  // namespace

QString display_family(bool english) { return english ? QStringLiteral("Georgia") : QStringLiteral("Kaiti SC"); }

QString role_sheet(const Palette& p) {
  QString s;
  for (const TextRole& r : kTextRoles) s += text_rule(r, p);
  s += home_rules(p);
  s += chat_rules(p);
  s += ai_rules(p);
  s += trash_rules(p);
  s += projects_rules(p);
  s += menu_rules(p);
  s += export_rules(p);
  s += new_project_rules(p);
  s += join_rules(p);
  s += jump_rules(p);
  s += analysis_rules(p);
  s += wall_rules(p);
  s += settings_rules(p);
  s += prefs_rules(p);
  s += look_rules(p);
  s += engine_rules(p);
  s += settings_category_rules(p);
  s += sheet::studio_rules(p);
  s += sheet::editor_rules(p);
  s += sheet::dialogs_rules(p);
  s += sheet::account_rules(p);
  s += sheet::assistant_rules(p);
  s += sheet::kit_rules(p);
  s += sheet::cards_rules(p);
  return s;
}

}  // namespace tessomar_desktop::theme
