// The rules of the assistant panel: the widgets there take their look from the theme by their
// property `role` or their object name.

#include "desktop/ai/looks.h"

#include <QString>

#include "desktop/look/sheet_rules.h"

namespace tessomar_desktop::theme {

using sheet::hover;
using sheet::rule;

// The assistant panel: its frame, tabs and footer, the typesetting request form, a report's
// imagery capsules, and the review's boxes and rows.
QString ai_rules(const Palette& p) {
  // Colours that many rules below share become sheet text once here; the others are converted
  // where they are used. The sheet holds these as fixed text, so another palette needs another
  // call.
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), line = css(p.line),
                muted = css(p.bg_muted);
  // Each piece ends up as plain sheet text in one string. A misspelt selector or property raises
  // no compile error, so check a change on screen.
  QString s;
  // The `#` selectors match a widget's object name, so renaming the widget without changing this
  // text silently drops its look.
  s += QStringLiteral("QWidget#ai-panel { background: %1; border-left: 1px solid %2; }\n").arg(css(p.surface), line);
  s += QStringLiteral("QWidget#ai-header { border-bottom: 1px solid %1; }\n").arg(line);
  s += QStringLiteral("QWidget#ai-tabs { border-bottom: 1px solid %1; }\n").arg(line);
  s += QStringLiteral("QWidget#ai-body-content, QWidget#ai-suggestion-rows { background: %1; }\n").arg(css(p.surface));
  s += QStringLiteral("QWidget#ai-review-confirmation { background: %1; border-radius: 8px; }\n").arg(muted);
  s += QStringLiteral("QWidget#ai-blocked { background: %1; border-radius: 6px; }\n").arg(muted);
  s += rule("QLabel", "ai-close", QStringLiteral("font-size: 14px; color: %1; border-radius: 6px;").arg(soft));
  s += hover("QLabel", "ai-close", QStringLiteral("color: %1;").arg(ink));
  // The chosen tab and the plain one share padding, corner radius and font size, so a switch
  // changes only weight and colours. Change the two rules together, or the tabs will shift when
  // one is picked.
  s += rule("QLabel", "ai-tab-on",
            QStringLiteral("padding: 4px 6px; border-radius: 6px; font-size: 12px; font-weight: 500; background: %1; color: %2;")
                .arg(muted, ink));
  s += rule("QLabel", "ai-tab",
            QStringLiteral("padding: 4px 6px; border-radius: 6px; font-size: 12px; font-weight: 400; background: transparent;"
                           " color: %1;")
                .arg(soft));
  s += rule("QLabel", "ai-footer",
            QStringLiteral("font-size: 11px; color: %1; border-top: 1px solid %2; padding: 8px 16px;").arg(soft, line));
  // The corners are half the least outer height: 26px of content plus two 1px borders makes 28px,
  // and half of that is 14px, which gives round ends. Change one number with the other.
  s += rule("QLabel", "ai-example",
            QStringLiteral("min-height: 26px; padding: 0 10px; border-radius: 14px; border: 1px solid %1; font-size: 11px;"
                           " color: %2;")
                .arg(line, soft));
  // Only the colours are named here; the width and style of the border come from the base rule
  // above, so the label keeps its size under the pointer.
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
  // This sets size and spacing only, so the button's colours have to come from other rules.
  s += rule("QPushButton", "ai-small-button", QStringLiteral("font-size: 11px; padding: 2px 8px; min-height: 22px;"));
  // The border has the background's colour and so can't be seen, but it takes up its 1px.
  s += rule("QWidget", "ai-suggestion",
            QStringLiteral("background: %1; border-radius: 8px; border: 1px solid %1;").arg(muted));
  // The located row differs from the plain one only in its border colour. As both have a 1px
  // border, moving the mark from row to row does not shift the text.
  s += rule("QWidget", "ai-suggestion-located",
            QStringLiteral("background: %1; border-radius: 8px; border: 1px solid %2;").arg(muted, css(p.line_strong)));
  return s;
}

}  // namespace tessomar_desktop::theme
