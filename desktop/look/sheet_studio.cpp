// The studio's frame: its page, the right-hand panel and the sidebar's edge, the toolbar, the
// content's header, the renaming inputs, the stitched book's bar and notes, the overlays over it, and
// the window's rail and root around it.

#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

QString studio_frame_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), accent = css(p.accent);
  QString s;
  // The studio lies on the root, whose background is the same colour: a background of its own would
  // only fill the window a second time on every paint.
  s += QStringLiteral("QWidget#studio { color: %1; }\n").arg(ink);
  s += rule("QLabel", "studio-message-title", QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(ink));
  s += rule("QLabel", "studio-message-hint", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  // The rename inputs over a card's title in the content and over its row in the sidebar; the
  // focused selector outranks the plain inputs' focus border.
  for (const bool title : {true, false}) {
    const QString role = QLatin1String(title ? "studio-rename-title" : "studio-rename-row");
    const QString body = title ? QStringLiteral("font-size: 20px; font-weight: 600; padding: 2px 6px;")
                               : QStringLiteral("font-size: 13px; padding: 0 4px;");
    s += QStringLiteral("QLineEdit[role=\"%1\"], QLineEdit[role=\"%1\"]:focus { %2 color: %3; background: %4;"
                        " border: 1px solid %5; border-radius: 5px; }\n")
             .arg(role, body, ink, css(p.surface), accent);
  }
  s += QStringLiteral("QWidget#sidebar-resize-handle:hover { border-left: 2px solid transparent;"
                      " border-right: 2px solid transparent; background: %1; }\n")
           .arg(accent);
  s += QStringLiteral("QWidget#studio-right-panel { background: %1; border-left: 1px solid %2; }\n")
           .arg(css(p.bg_raised), css(over(p.line, p.bg_raised)));
  s += QStringLiteral("QLabel#tree-unusable-notice { padding: 9px 16px; background: %1; color: %2; font-size: 12.5px;"
                      " border-bottom: 1px solid %3; border-left: 2px solid %3; }\n")
           .arg(css(p.accent_soft), ink, css(p.warn));
  s += QStringLiteral("QLabel#focus-exit-hint { padding: 4px 10px; border-radius: 7px; font-size: 11.5px; color: %1; }\n"
                      "QLabel#focus-exit-hint:hover { background: %2; color: %3; }\n")
           .arg(faint, css(p.bg_muted), soft);
  // The content's header over the wall, the body and the book.
  s += QStringLiteral("QWidget#studio-header { border-bottom: 1px solid %1; }\n").arg(css(p.line));
  s += QStringLiteral("QLabel#studio-crumb { font-size: 11.5px; color: %1; }\n").arg(faint);
  s += rule("QLabel", "studio-title", QStringLiteral("font-size: 22px; font-weight: 600; color: %1;").arg(ink));
  // A title that renames what it names takes the dark accent under the pointer.
  s += rule("QLabel", "studio-title-link", QStringLiteral("font-size: 22px; font-weight: 600; color: %1;").arg(ink));
  s += hover("QLabel", "studio-title-link", QStringLiteral("color: %1;").arg(css(p.accent_ink)));
  return s;
}

// The toolbar: the sidebar's opener, the history steps, the mode switch, the save indicator and the
// buttons at its end.
QString studio_toolbar_rules(const Palette& p) {
  const QString soft = css(p.ink_soft), strong = css(p.line_strong), accent = css(p.accent);
  QString s;
  s += QStringLiteral("QWidget#studio-toolbar { background: %1; border-bottom: 1px solid %2; }\n")
           .arg(css(p.bg_raised), css(p.line));
  s += QStringLiteral("QLabel#sidebar-expand { border-radius: 8px; border: 1px solid %1; }\n"
                      "QLabel#sidebar-expand:hover { border-color: %2; }\n")
           .arg(strong, accent);
  for (const bool enabled : {true, false}) {
    const char* role = enabled ? "studio-step" : "studio-step-off";
    s += rule("QLabel", role, QStringLiteral("border-radius: 8px; background: transparent;"));
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(enabled ? css(p.bg_muted) : QStringLiteral("transparent")));
  }
  s += QStringLiteral("QWidget#mode-seg { background: %1; border-radius: 9px; }\n").arg(css(p.bg_muted));
  for (const bool compact : {false, true}) {
    for (const bool current : {false, true}) {
      const char* role = compact ? (current ? "studio-mode-on-compact" : "studio-mode-compact")
                                 : (current ? "studio-mode-on" : "studio-mode");
      s += rule("QLabel", role,
                QStringLiteral("padding: 5px %1px; border-radius: 7px; font-size: 13px; font-weight: %2; background: %3;"
                               " color: %4;")
                    .arg(compact ? 8 : 14)
                    .arg(current ? 600 : 400)
                    .arg(css(current ? p.bg_raised : p.bg_muted), css(current ? p.accent_ink : p.ink_soft)));
    }
  }
  for (const bool danger : {false, true}) {
    const char* role = danger ? "studio-save-danger" : "studio-save-warn";
    s += rule("QLabel", role,
              QStringLiteral("padding: 0 8px; border-radius: 7px; font-size: 12px; color: %1;").arg(css(danger ? p.danger : p.warn)));
    s += hover("QLabel", role, QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  }
  s += QStringLiteral("QLabel#keymap-open, QLabel#toolbar-more { border-radius: 8px; border: 1px solid %1; font-size: 13px; color: %2; }\n"
                      "QLabel#keymap-open:hover, QLabel#toolbar-more:hover { border-color: %3; }\n")
           .arg(strong, soft, accent);
  s += rule("QLabel", "studio-outlined",
            QStringLiteral("padding: 6px 12px; border-radius: 8px; background: %1; border: 1px solid %2; color: %3;"
                           " font-size: 12.5px; font-weight: 500;")
                .arg(css(p.bg_raised), strong, soft));
  s += hover("QLabel", "studio-outlined", QStringLiteral("border-color: %1;").arg(accent));
  return s;
}

// The stitched book: its bar of figures and jumps, the note of what was left out and the message in
// place of its pages.
QString studio_book_rules(const Palette& p) {
  const QString soft = css(p.ink_soft);
  QString s;
  s += QStringLiteral("QWidget#book { background: %1; }\n").arg(css(p.bg));
  s += QStringLiteral("QLabel#stitch-line { font-size: 12px; color: %1; }\n").arg(soft);
  s += rule("QLabel", "stitch-button",
            QStringLiteral("padding: 2px 8px; border-radius: 6px; font-size: 11px; color: %1; border: 1px solid %2;")
                .arg(soft, css(p.line_strong)));
  s += hover("QLabel", "stitch-button", QStringLiteral("border-color: %1; color: %2;").arg(css(p.accent), css(p.accent_ink)));
  s += QStringLiteral("QLabel#book-scope-gone, QLabel#book-skipped { margin: 0 40px 8px 40px; padding: 8px 12px; border-radius: 8px; background: %1;"
                      " border-left: 2px solid %2; font-size: 12px; color: %3; }\n")
           .arg(css(p.accent_soft), css(p.warn), css(p.ink));
  s += QStringLiteral("QScrollArea#book-pages, QScrollArea#book-pages QWidget#typeset-pages-column { background: %1; }\n")
           .arg(css(p.bg_muted));
  s += QStringLiteral("QLabel#book-message { background: %1; padding: 40px 40px; font-size: 13px; color: %2; }\n")
           .arg(css(p.bg_muted), soft);
  return s;
}

// The overlays over the studio: their box, a searching overlay's title line, the split picker, the
// shortcut panel's lines and the toast bar.
QString studio_overlay_rules(const Palette& p) {
  const QString ink = css(p.ink), soft = css(p.ink_soft);
  QString s;
  s += rule("QWidget", "overlay-box",
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 14px;").arg(css(p.bg_raised), css(p.line_strong)));
  s += rule("QLabel", "overlay-search-title", QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(ink));
  s += rule("QLabel", "overlay-search-hint", QStringLiteral("font-size: 11px; color: %1;").arg(css(p.ink_faint)));
  s += rule("QLabel", "split-title", QStringLiteral("padding: 13px 16px; font-size: 13px; font-weight: 600; color: %1;").arg(ink));
  s += rule("QLabel", "split-row", QStringLiteral("padding: 11px 14px; border-radius: 9px;"));
  s += hover("QLabel", "split-row", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  // The row holding the keyboard is the one Enter splits by.
  s += QStringLiteral("QLabel[role=\"split-row\"]:focus { background: %1; }\n").arg(css(p.accent_soft));
  s += rule("QLabel", "keymap-heading", QStringLiteral("font-size: 11px; font-weight: 600; color: %1; padding: 12px 0 2px 0;").arg(soft));
  s += rule("QLabel", "keymap-legend", QStringLiteral("font-size: 12.5px; color: %1;").arg(ink));
  s += rule("QLabel", "keymap-cap",
            QStringLiteral("font-size: 11.5px; color: %1; border: 1px solid %2; background: %3; border-radius: 5px; padding: 2px 7px;")
                .arg(soft, css(p.line), css(p.bg_muted)));
  // The bar is inverted: the theme's text colour behind its background colour. Its labels' own
  // rules name the bar too, to outrank the bar's rule for every label in it.
  s += QStringLiteral("QWidget#toast-bar { background: %1; border-radius: 10px; }\n"
                      "QWidget#toast-bar QLabel { color: %2; font-size: 13px; }\n")
           .arg(ink, css(p.bg));
  s += QStringLiteral("QWidget#toast-bar QLabel#toast-copy-failed { color: %1; font-size: 12px; }\n").arg(css(p.danger));
  s += QStringLiteral("QWidget#toast-bar QLabel#toast-copy { border-radius: 6px; }\n");
  s += QStringLiteral("QWidget#toast-bar QLabel#toast-undo { color: %1; font-weight: 600; }\n").arg(css(p.accent_ink));
  return s;
}

// The window around the studio: the root, the navigation rail with its items and the account
// button, the library's status line, the note of a project being opened and the projects' search.
QString studio_shell_rules(const Palette& p) {
  const QString ink = css(p.ink), btn = css(p.btn), on_accent = css(p.on_accent), accent_soft = css(p.accent_soft),
                accent_ink = css(p.accent_ink);
  QString s;
  s += QStringLiteral("QWidget#root { background: %1; color: %2; }\n").arg(css(p.bg), ink);
  s += QStringLiteral("QWidget#nav-rail { background: %1; border-right: 1px solid %2; }\n")
           .arg(css(p.surface), css(over(p.line, p.surface)));
  s += rule("QLabel", "rail-badge",
            QStringLiteral("background: %1; color: %2; border-radius: 9px; font-size: 17px;").arg(btn, on_accent));
  for (const bool active : {false, true}) {
    s += rule("QWidget", active ? "rail-item-on" : "rail-item",
              QStringLiteral("background: %1; border: 1px solid transparent; border-radius: 10px;")
                  .arg(active ? accent_soft : QStringLiteral("transparent")));
    for (const bool english : {false, true}) {
      const char* role = active ? (english ? "rail-label-on-en" : "rail-label-on-zh") : (english ? "rail-label-en" : "rail-label-zh");
      s += rule("QLabel", role,
                QStringLiteral("font-size: %1px; color: %2; background: transparent;")
                    .arg(english ? 10 : 12)
                    .arg(css(active ? p.accent_ink : p.ink_soft)));
    }
    const char* account = active ? "rail-account-on" : "rail-account";
    s += rule("QLabel", account,
              QStringLiteral("background: %1; color: %2; border: 1px solid transparent; border-radius: 17px; font-size: 14px;")
                  .arg(active ? btn : accent_soft, active ? on_accent : accent_ink));
    s += hover("QLabel", account, QStringLiteral("background: %1; color: %2;").arg(btn, on_accent));
  }
  s += rule("QLabel", "library-hint", QStringLiteral("color: %1; font-size: 13px;").arg(css(p.ink_soft)));
  s += rule("QLabel", "library-hint-warn", QStringLiteral("color: %1; font-size: 13px;").arg(css(p.warn)));
  s += rule("QLabel", "library-hint-retry", QStringLiteral("color: %1; font-size: 13px;").arg(accent_ink));
  s += rule("QLabel", "opening-title", QStringLiteral("font-size: 16px; color: %1;").arg(ink));
  s += rule("QLabel", "opening-hint", QStringLiteral("font-size: 13px; color: %1;").arg(css(p.ink_faint)));
  // The focused selectors outrank the plain inputs' focus border: the search keeps its own.
  s += QStringLiteral("QLineEdit[role=\"projects-search\"], QLineEdit[role=\"projects-search\"]:focus,"
                      " QPlainTextEdit[role=\"projects-search\"], QPlainTextEdit[role=\"projects-search\"]:focus"
                      " { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 4px 10px;"
                      " font-size: 13px; }\n")
           .arg(css(p.surface), ink, css(p.line_strong));
  return s;
}

}  // namespace

QString studio_rules(const Palette& p) {
  return studio_frame_rules(p) + studio_toolbar_rules(p) + studio_book_rules(p) + studio_overlay_rules(p) +
         studio_shell_rules(p);
}

}  // namespace tessomar_desktop::theme::sheet
