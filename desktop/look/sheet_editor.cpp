// The rules of the card editor and the panels that work on its text.

#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

// The card editor: its empty state, header and tool buttons, the save banner, the writing column,
// the preview and the status line.
QString card_editor_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), line = css(p.line);
  QString s;
  s += rule("QLabel", "editor-empty-title", QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(ink));
  s += rule("QLabel", "editor-empty-hint", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += QStringLiteral("QWidget#body-header { border-bottom: 1px solid %1; }\n").arg(line);
  s += rule("QLabel", "editor-crumb", QStringLiteral("font-size: 11.5px; color: %1;").arg(faint));
  // The title's font follows the prose family the author chose; the view sets it.
  s += rule("QLabel", "editor-title", QStringLiteral("color: %1;").arg(ink));
  s += hover("QLabel", "editor-title", QStringLiteral("color: %1;").arg(css(p.accent_ink)));
  s += QStringLiteral("QWidget#body-tools-divider { background: %1; }\n").arg(line);
  s += rule("QLabel", "editor-tool", QStringLiteral("border-radius: 8px; background: transparent;"));
  s += hover("QLabel", "editor-tool", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "editor-tool-on", QStringLiteral("border-radius: 8px; background: %1;").arg(css(p.accent_soft)));
  s += hover("QLabel", "editor-tool-on", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "editor-tool-refused", QStringLiteral("border-radius: 8px; background: transparent;"));
  for (const bool danger : {false, true}) {
    const QString tone = css(danger ? p.danger : p.warn);
    s += rule("QWidget", danger ? "editor-banner-danger" : "editor-banner-warn",
              QStringLiteral("background: %1; border-bottom: 1px solid %2;").arg(css(p.bg_muted), tone));
    s += rule("QLabel", danger ? "editor-banner-text-danger" : "editor-banner-text-warn",
              QStringLiteral("color: %1; font-size: 12.5px;").arg(tone));
  }
  s += rule("QLabel", "editor-disk-excerpt", QStringLiteral("color: %1; font-size: 12px;").arg(faint));
  s += rule("QWidget", "editor-column",
            QStringLiteral("background: %1; border-left: 2px solid transparent;").arg(css(p.bg_raised)));
  s += rule("QWidget", "editor-column-focused",
            QStringLiteral("background: %1; border-left: 2px solid %2;")
                .arg(css(p.bg_raised), css(over(p.accent.with_alpha(0.6f), p.bg_raised))));
  // The text's own frame stays off when it holds the focus: the column's edge shows it.
  s += QStringLiteral("QPlainTextEdit[role=\"editor-text\"], QPlainTextEdit[role=\"editor-text\"]:focus { background: transparent; "
                      "border: none; color: %1; selection-background-color: %2; }\n")
           .arg(ink, css(p.accent.with_alpha(0.3f)));
  s += QStringLiteral("QScrollArea#card-preview-pages, QScrollArea#card-preview-pages QWidget#typeset-pages-column { background: %1; }\n")
           .arg(css(p.bg_muted));
  s += rule("QLabel", "editor-preview-truncated", QStringLiteral("font-size: 12px; color: %1; padding: 8px 0;").arg(soft));
  s += rule("QLabel", "editor-preview-message", QStringLiteral("font-size: 13px; color: %1; padding: 40px;").arg(soft));
  s += rule("QLabel", "editor-front-matter",
            QStringLiteral("margin-top: 14px; padding: 8px 12px; border-radius: 8px; background: %1; border: 1px solid %2; "
                           "font-size: 12px; color: %3;")
                .arg(css(p.bg_muted), line, soft));
  s += rule("QLabel", "editor-front-matter-raw",
            QStringLiteral("font-family: monospace; font-size: 11.5px; color: %1; padding: 6px 12px;").arg(ink));
  // The preview's size follows the author's text size; the view sets its font.
  s += QStringLiteral("QTextBrowser#body-preview-md { background: %1; color: %2; padding: 20px 28px; }\n").arg(css(p.bg_raised), ink);
  s += rule("QLabel", "editor-outline-slot",
            QStringLiteral("padding: 0 8px; border-radius: 4px; font-size: 12px; color: %1;").arg(faint));
  s += hover("QLabel", "editor-outline-slot", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += QStringLiteral("QWidget#body-status { border-top: 1px solid %1; }\n").arg(line);
  s += rule("QLabel", "editor-words", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  s += rule("QLabel", "editor-save-quiet", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  s += rule("QLabel", "editor-save-warn", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.warn)));
  s += rule("QLabel", "editor-save-danger", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.danger)));
  return s;
}

}  // namespace

QString editor_rules(const Palette& p) {
  QString s;
  s += card_editor_rules(p);
  return s;
}

}  // namespace tessomar_desktop::theme::sheet
