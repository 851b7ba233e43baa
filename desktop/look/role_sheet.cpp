// The rules of the views' named widgets. Each widget that takes its look from the theme carries the
// dynamic property `role`; the sheet gives each role its one rule, in the palette's colours, so the
// whole window restyles when the sheet of another theme is installed. This file holds the pieces
// the rules are written with, the text roles and the menus' and jump list's families, and joins
// every family in the order handed over.

#include <QColor>
#include <QString>

#include <cassert>
#include <span>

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

}  // namespace

namespace sheet {

// The pop-up menus: their box and rows.
QString menu_rules(const Palette& p) {
  QString s;
  s += rule("QFrame", "menu-box",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(p.surface), css(p.line_strong)));
  s += rule("QWidget", "menu-row", QStringLiteral("border-radius: 7px;"));
  s += hover("QWidget", "menu-row", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QWidget", "menu-row-lit", QStringLiteral("border-radius: 7px; background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "menu-mark", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QLabel", "menu-mark-danger", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.danger)));
  s += rule("QLabel", "menu-label", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "menu-label-danger", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.danger)));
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

}  // namespace sheet

namespace {

// The families role_sheet joins; written only by use_sheet_families, before the sheet is first
// made and before any window.
std::span<const SheetFamily> sheet_families;
bool sheet_families_handed = false;
// Whether the sheet has been made yet, so that a hand-over after it is caught.
bool sheet_made = false;

}  // namespace

QString display_family(bool english) { return english ? QStringLiteral("Georgia") : QStringLiteral("Kaiti SC"); }

QString role_sheet(const Palette& p) {
  sheet_made = true;
  QString s;
  for (const TextRole& r : kTextRoles) s += text_rule(r, p);
  for (SheetFamily family : sheet_families) s += family(p);
  return s;
}

void use_sheet_families(std::span<const SheetFamily> families) {
  assert(!sheet_families_handed && "the window's sheet families are handed over once");
  assert(!sheet_made && "the window's sheet families are handed over before the sheet is made");
  sheet_families_handed = true;
  sheet_families = families;
}

}  // namespace tessomar_desktop::theme
