// The rules of the shared widgets every screen draws: the modal frame and its pieces, the pager, the
// row's "⋯" trigger, the empty state and the drag ghost, the editor's search bar, the page frame and
// its header, the dismissible notice, the chips and the text input's line.

#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

// The modal box, its title, its error row with the copy button, its field captions and buttons.
QString kit_modal_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QWidget#modal-box { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
           .arg(css(p.surface), css(p.line));
  s += QStringLiteral("QScrollArea#modal-body, QScrollArea#modal-body > QWidget > QWidget { background: transparent; }\n");
  s += rule("QLabel", "kit-modal-title", QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(css(p.ink)));
  s += QStringLiteral("QLabel#modal-error { font-size: 12px; color: %1; background: transparent; }\n").arg(css(p.danger));
  s += QStringLiteral("QLabel#modal-error-copy { border-radius: 8px; }\n"
                      "QLabel#modal-error-copy:hover { background: %1; }\n")
           .arg(css(p.tint));
  s += rule("QLabel", "kit-field-caption", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_soft)));
  const QString button = QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                        "padding: 8px 16px; font-size: 13px;");
  s += rule("QLabel", "kit-guide-btn", button.arg(css(p.surface), css(p.ink_soft), css(p.line)));
  s += rule("QLabel", "kit-guide-btn-primary", button.arg(css(p.btn), css(p.on_accent), css(p.accent)));
  s += rule("QLabel", "kit-danger-btn",
            QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 8px 16px; font-size: 13px; "
                           "font-weight: 500;")
                .arg(css(p.danger), css(p.surface)));
  s += hover("QLabel", "kit-danger-btn",
             QStringLiteral("background: %1;").arg(css(p.danger.with_alpha(p.danger.a * 0.9f))));
  return s;
}

// The pager's steps and page numbers (live, dead and current) and its gap.
QString kit_pager_rules(const Palette& p) {
  const QString box = QStringLiteral("color: %1; border: 1px solid %2; border-radius: 6px; padding: 5px %3px; font-size: 13px;");
  const QString ink = css(p.ink), faint = css(p.ink_faint), line = css(p.line), accent = css(p.accent);
  QString s;
  s += rule("QLabel", "kit-pager-step", box.arg(ink, line).arg(10));
  s += hover("QLabel", "kit-pager-step", QStringLiteral("border-color: %1;").arg(accent));
  s += rule("QLabel", "kit-pager-step-off", box.arg(faint, line).arg(10));
  s += rule("QLabel", "kit-pager-num", box.arg(ink, line).arg(8));
  s += hover("QLabel", "kit-pager-num", QStringLiteral("border-color: %1;").arg(accent));
  s += rule("QLabel", "kit-pager-current",
            QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 5px 8px; "
                           "font-size: 13px;")
                .arg(css(p.accent_ink), css(p.accent_soft), accent));
  s += rule("QLabel", "kit-pager-gap", QStringLiteral("color: %1; padding: 0 6px; font-size: 13px;").arg(faint));
  return s;
}

// The pieces of rows and lists: the "⋯" trigger, the empty state, the drag ghost, the chips, the
// dismissible notice and the close icons.
QString kit_row_rules(const Palette& p) {
  QString s;
  s += rule("QLabel", "kit-dots",
            QStringLiteral("font-size: 13px; padding: 0 3px; color: %1; border-radius: 4px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "kit-dots", QStringLiteral("background: %1; color: %2;").arg(css(p.tint), css(p.ink)));
  s += rule("QLabel", "kit-empty-title", QStringLiteral("font-size: 14.5px; font-weight: 600; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "kit-empty-hint", QStringLiteral("font-size: 12.5px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QLabel", "kit-drag-ghost",
            QStringLiteral("border-radius: 7px; padding: 5px 10px; font-size: 12.5px; background: %1; color: %2;")
                .arg(css(p.btn), css(p.on_accent)));
  const QString chip = QStringLiteral("border-radius: 5px; background: %1; color: %2; padding: %3; font-size: %4px;");
  for (const bool compact : {false, true}) {
    const char* padding = compact ? "0px 4px" : "1px 5px";
    const char* px = compact ? "9.5" : "10.5";
    s += rule("QLabel", compact ? "kit-chip-plain-compact" : "kit-chip-plain",
              chip.arg(css(p.bg_muted), css(p.ink_soft), QLatin1String(padding), QLatin1String(px)));
    s += rule("QLabel", compact ? "kit-chip-work-compact" : "kit-chip-work",
              chip.arg(css(p.accent_soft), css(p.accent_ink), QLatin1String(padding), QLatin1String(px)));
  }
  s += rule("QLabel", "kit-notice-warning", QStringLiteral("color: %1;").arg(css(p.warn)));
  s += rule("QLabel", "kit-notice-plain", QStringLiteral("color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "kit-notice-muted", QStringLiteral("color: %1;").arg(css(p.ink_soft)));
  for (const bool inverse : {false, true}) {
    const char* role = inverse ? "kit-close-inverse" : "kit-close";
    s += rule("QLabel", role,
              QStringLiteral("color: %1; border-radius: 6px; background: transparent;").arg(css(inverse ? p.bg : p.ink_soft)));
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(p.tint)));
  }
  return s;
}

// The full pages' frame and header, the editor's search bar and the secret text input's line.
QString kit_page_rules(const Palette& p) {
  QString s;
  s += QStringLiteral("QScrollArea[role=\"kit-page\"], QWidget[role=\"kit-page-inner\"] { background: %1; color: %2; }\n")
           .arg(css(p.bg), css(p.ink));
  s += rule("QLabel", "kit-page-title", QStringLiteral("color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "kit-page-subtitle", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink_soft)));
  s += QStringLiteral("QWidget#text-search { background: %1; border-bottom: 1px solid %2; }\n").arg(css(p.bg_muted), css(p.line));
  s += QStringLiteral("QLabel#text-search-count { font-size: 12px; color: %1; }\n").arg(css(p.ink_faint));
  s += QStringLiteral("QLabel#text-search-close { font-size: 14px; color: %1; border-radius: 5px; }\n"
                      "QLabel#text-search-close:hover { background: %2; }\n")
           .arg(css(p.ink_soft), css(p.tint));
  // Dots sit closer than letters: a little room around them keeps the field easy to hit.
  s += rule("QLineEdit", "kit-secret-line", QStringLiteral("padding: 5px 8px;"));
  // A dialog's field keeps its text off its left and right edges.
  s += rule("QLineEdit", "kit-field-line", QStringLiteral("padding: 0 8px;"));
  return s;
}

}  // namespace

QString kit_rules(const Palette& p) {
  QString s = kit_modal_rules(p);
  s += kit_pager_rules(p);
  s += kit_row_rules(p);
  s += kit_page_rules(p);
  return s;
}

}  // namespace tessomar_desktop::theme::sheet
