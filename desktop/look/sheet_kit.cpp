// The rules of the shared widgets every screen draws: the modal frame and its pieces, and the pager.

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

}  // namespace

QString kit_rules(const Palette& p) {
  QString s = kit_modal_rules(p);
  s += kit_pager_rules(p);
  return s;
}

}  // namespace tessomar_desktop::theme::sheet
