// The rules of the chat page: the widgets there take their look from the theme by their property
// `role` or their object name.

#include "desktop/chat/looks.h"

#include <QString>

#include "desktop/look/sheet_rules.h"

namespace tessomar_desktop::theme {

using sheet::hover;
using sheet::rule;

// The conversation page: its history side, header, turns and hit cards, the question box and the
// question before the whole history is cleared.
QString chat_rules(const Palette& p) {
  // These colours are turned into style sheet text once for the rules below; others, such as
  // surface and tint, are converted where they are used. The text holds the values of the palette
  // passed in, so another palette needs another call.
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), line = css(p.line),
                strong = css(p.line_strong), accent = css(p.accent), accent_ink = css(p.accent_ink);
  // The first rules are written out in full because they select by object name, marked with #. The
  // later ones give rule() or hover() a widget type, a role and a body of declarations.
  QString s;
  // The form of arg() that takes several values fills %1 and %2 in one pass, so the values must
  // stand in the order of the numbers, and text put in for %1 is not searched for further marks.
  s += QStringLiteral("QWidget#chat { background: %1; color: %2; }\n").arg(css(p.bg), ink);
  s += QStringLiteral("QWidget#chat-side { background: %1; border-right: 1px solid %2; }\n").arg(css(p.surface), line);
  // In a QScrollArea the content widget sits inside the viewport, so the second selector takes two
  // child steps to reach it. Without it the content could paint its own background over the
  // surface colour that the side panel sets.
  s += QStringLiteral("QScrollArea#chat-hist-scroll, QScrollArea#chat-hist-scroll > QWidget > QWidget"
                      " { background: transparent; }\n");
  s += QStringLiteral("QScrollArea#chat-stream, QWidget#chat-stream-content { background: transparent; }\n");
  s += QStringLiteral("QScrollArea#chat_welcome, QWidget#chat-welcome-content { background: transparent; }\n");
  s += rule("QLabel", "chat-small-button",
            QStringLiteral("font-size: 12px; color: %1; border: 1px solid %2; border-radius: 6px; padding: 2px 9px;")
                .arg(soft, strong));
  s += hover("QLabel", "chat-small-button", QStringLiteral("color: %1; border-color: %2;").arg(accent_ink, accent));
  // A square becomes a circle when the radius is half its side: 11px does this for a seal 22px
  // across, and the 30px of the welcome seal for one 60px across. A change of a seal's size needs
  // its radius changed too.
  s += rule("QLabel", "chat-seal-question", QStringLiteral("background: %1; border-radius: 11px;").arg(soft));
  s += rule("QLabel", "chat-seal-answer", QStringLiteral("background: %1; border-radius: 11px;").arg(accent));
  s += rule("QLabel", "chat-seal-welcome", QStringLiteral("background: %1; border-radius: 30px;").arg(accent));
  // The radius has nothing to round while the background is transparent. It is set here for the
  // hover rule, which adds only a background and relies on this one for the shape.
  s += rule("QLabel", "chat-icon-button", QStringLiteral("background: transparent; border-radius: 5px;"));
  s += hover("QLabel", "chat-icon-button", QStringLiteral("background: %1;").arg(css(p.tint)));
  // The switched-on button has a role of its own that shows the hover tint at rest. Its hover rule
  // names the same tint, so moving the pointer over it changes nothing.
  s += rule("QLabel", "chat-icon-button-on", QStringLiteral("background: %1; border-radius: 5px;").arg(css(p.tint)));
  s += hover("QLabel", "chat-icon-button-on", QStringLiteral("background: %1;").arg(css(p.tint)));
  s += rule("QLabel", "chat-side-title", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  s += rule("QLabel", "chat-new-in-side",
            QStringLiteral("font-size: 12.5px; border: 1px solid %1; border-radius: 8px; padding: 6px 10px;").arg(line));
  s += hover("QLabel", "chat-new-in-side", QStringLiteral("border-color: %1; color: %2;").arg(accent, accent_ink));
  s += rule("QLabel", "chat-hist-empty", QStringLiteral("font-size: 12px; color: %1; padding: 10px 6px;").arg(faint));
  s += rule("QLabel", "chat-hist-group", QStringLiteral("font-size: 11px; color: %1; padding: 12px 6px 4px 6px;").arg(faint));
  // The open row has no hover rule, so it keeps its accent background under the pointer, while the
  // plain row below turns muted. Both use a 6px radius, so a row keeps its shape when its role
  // changes.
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
  // Each pass writes the title and greeting rules for one language: false gives the roles ending
  // in -zh, true those ending in -en. With both sets in the sheet, a widget changes its display
  // font by changing its role.
  for (const bool english : {false, true}) {
    const QString family = display_family(english);
    // The family stands in quotes because a font name may contain spaces.
    s += rule("QLabel", english ? "chat-title-en" : "chat-title-zh",
              QStringLiteral("font-family: '%1'; font-size: 22px; font-weight: 700;").arg(family));
    s += rule("QLabel", english ? "chat-hello-en" : "chat-hello-zh",
              QStringLiteral("font-family: '%1'; font-size: 20px; font-weight: 700;").arg(family));
  }
  s += rule("QLabel", "chat-new-chat", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += hover("QLabel", "chat-new-chat", QStringLiteral("color: %1;").arg(accent_ink));
  // This rule and the plain chip below agree in font size, padding, radius and border width and
  // differ in colours alone, so a chip keeps its size when it is chosen. Change the measures in
  // both together.
  s += rule("QLabel", "chat-chip-on",
            QStringLiteral("font-size: 12px; padding: 4px 10px; border-radius: 12px; border: 1px solid %1; background: %2;"
                           " color: %3;")
                .arg(accent, css(p.accent_soft), accent_ink));
  s += rule("QLabel", "chat-chip",
            QStringLiteral("font-size: 12px; padding: 4px 10px; border-radius: 12px; border: 1px solid %1; color: %2;")
                .arg(line, soft));
  s += rule("QLabel", "chat-proj-more", QStringLiteral("font-size: 12px; padding: 4px 6px; color: %1;").arg(soft));
  s += hover("QLabel", "chat-proj-more", QStringLiteral("color: %1;").arg(accent_ink));
  // The lit card and the plain card share border width and radius, so lighting a cited card does
  // not move the text around it.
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
  // Focus is shown by a second role that differs from this one in its border colour, so the box
  // does not jump when it gains or loses focus.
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
  // The confirming button is filled with the danger colour, and its hover rule repeats that
  // colour, so it looks the same under the pointer.
  s += rule("QLabel", "chat-clear-go",
            QStringLiteral("font-size: 13px; color: %1; background: %2; border-radius: 8px; padding: 6px 14px;")
                .arg(css(p.on_accent), css(p.danger)));
  s += hover("QLabel", "chat-clear-go", QStringLiteral("background: %1;").arg(css(p.danger)));
  // The waiting form keeps the font size, padding and radius of the button above but takes muted
  // colours. Its hover rule repeats the muted background, so the button does not seem to answer
  // the pointer before it can be used.
  s += rule("QLabel", "chat-clear-go-waiting",
            QStringLiteral("font-size: 13px; color: %1; background: %2; border-radius: 8px; padding: 6px 14px;")
                .arg(faint, css(p.bg_muted)));
  s += hover("QLabel", "chat-clear-go-waiting", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  return s;
}

}  // namespace tessomar_desktop::theme
