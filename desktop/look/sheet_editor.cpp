// The rules of the card editor and the panels that work on its text: the reference card beside it,
// the insert palette, the find panel, the outline and the quick-write window.

#include <QByteArray>
#include <QString>

#include "desktop/look/sheet_rules.h"
#include "desktop/look/theme.h"

namespace tessomar_desktop::theme::sheet {

namespace {

// The card editor: its empty state, header and tool buttons, the save banner, the writing column,
// the preview and the status line.
QString card_editor_rules(const Palette& p) {
  // The colours used again and again in this function, turned into sheet text once.
  const QString ink = css(p.ink), soft = css(p.ink_soft), faint = css(p.ink_faint), line = css(p.line);
  QString s;
  s += rule("QLabel", "editor-empty-title", QStringLiteral("font-size: 17px; font-weight: 600; color: %1;").arg(ink));
  s += rule("QLabel", "editor-empty-hint", QStringLiteral("font-size: 12.5px; color: %1;").arg(soft));
  s += QStringLiteral("QWidget#body-header { border-bottom: 1px solid %1; }\n").arg(line);
  s += rule("QLabel", "editor-crumb", QStringLiteral("font-size: 11.5px; color: %1;").arg(faint));
  // The title's font follows the prose family the author chose; the view sets it.
  s += rule("QLabel", "editor-title", QStringLiteral("color: %1;").arg(ink));
  // The title changes its ink and gets no ground under the pointer, unlike the tool buttons below.
  s += hover("QLabel", "editor-title", QStringLiteral("color: %1;").arg(css(p.accent_ink)));
  s += QStringLiteral("QWidget#body-tools-divider { background: %1; }\n").arg(line);
  s += rule("QLabel", "editor-tool", QStringLiteral("border-radius: 8px; background: transparent;"));
  s += hover("QLabel", "editor-tool", QStringLiteral("background: %1;").arg(css(p.tint)));
  // A tool that is on has the soft accent wash, and its hover rule repeats that wash so the
  // pointer does not make it look switched off.
  s += rule("QLabel", "editor-tool-on", QStringLiteral("border-radius: 8px; background: %1;").arg(css(p.accent_soft)));
  s += hover("QLabel", "editor-tool-on", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  // A refused tool looks like an idle one at rest but has no hover rule, so it does not invite a
  // press.
  s += rule("QLabel", "editor-tool-refused", QStringLiteral("border-radius: 8px; background: transparent;"));
  // Each pass writes a banner and its text in one tone, warning or danger. The tone colours the
  // lower edge and the words, while the ground is the same muted one for both.
  for (const bool danger : {false, true}) {
    const QString tone = css(danger ? p.danger : p.warn);
    s += rule("QWidget", danger ? "editor-banner-danger" : "editor-banner-warn",
              QStringLiteral("background: %1; border-bottom: 1px solid %2;").arg(css(p.bg_muted), tone));
    s += rule("QLabel", danger ? "editor-banner-text-danger" : "editor-banner-text-warn",
              QStringLiteral("color: %1; font-size: 12.5px;").arg(tone));
  }
  s += rule("QLabel", "editor-disk-excerpt", QStringLiteral("color: %1; font-size: 12px;").arg(faint));
  // The column at rest has a transparent 2px left edge, which keeps the text from shifting when
  // the focused role draws it.
  s += rule("QWidget", "editor-column",
            QStringLiteral("background: %1; border-left: 2px solid transparent;").arg(css(p.bg_raised)));
  // The focus is shown through a role of its own because :focus matches only the widget that holds
  // the focus, which is the text inside and not this column. Qt does not apply the sheet again by
  // itself when a property changes, so switching the role needs a repolish. The edge is the accent
  // at 60% laid over the column's own ground.
  s += rule("QWidget", "editor-column-focused",
            QStringLiteral("background: %1; border-left: 2px solid %2;")
                .arg(css(p.bg_raised), css(over(p.accent.with_alpha(0.6f), p.bg_raised))));
  // The text's own frame stays off when it holds the focus: the column's edge shows it.
  s += QStringLiteral("QPlainTextEdit[role=\"editor-text\"], QPlainTextEdit[role=\"editor-text\"]:focus { background: transparent; "
                      "border: none; color: %1; selection-background-color: %2; }\n")
           .arg(ink, css(p.accent.with_alpha(0.3f)));
  // Both the scroll area and the column of pages in it are given the muted ground, so no other
  // colour shows between or beside the pages.
  s += QStringLiteral("QScrollArea#card-preview-pages, QScrollArea#card-preview-pages QWidget#typeset-pages-column { background: %1; }\n")
           .arg(css(p.bg_muted));
  s += rule("QLabel", "editor-preview-truncated", QStringLiteral("font-size: 12px; color: %1; padding: 8px 0;").arg(soft));
  // The wide padding sets a message apart in the empty preview, while the note on a shortened
  // preview above has only 8px above and below and lies close to the pages.
  s += rule("QLabel", "editor-preview-message", QStringLiteral("font-size: 13px; color: %1; padding: 40px;").arg(soft));
  // The top margin belongs to the label itself: the ground and border are drawn inside it, 14px
  // below the label's upper edge.
  s += rule("QLabel", "editor-front-matter",
            QStringLiteral("margin-top: 14px; padding: 8px 12px; border-radius: 8px; background: %1; border: 1px solid %2; "
                           "font-size: 12px; color: %3;")
                .arg(css(p.bg_muted), line, soft));
  s += rule("QLabel", "editor-front-matter-raw",
            QStringLiteral("font-family: monospace; font-size: 11.5px; color: %1; padding: 6px 12px;").arg(ink));
  // The preview's size follows the author's text size; the view sets its font.
  s += QStringLiteral("QTextBrowser#body-preview-md { background: %1; color: %2; padding: 20px 28px; }\n").arg(css(p.bg_raised), ink);
  // The slot has side padding and corners even at rest, so the wash of its hover rule has a shape
  // to fill and the text does not move.
  s += rule("QLabel", "editor-outline-slot",
            QStringLiteral("padding: 0 8px; border-radius: 4px; font-size: 12px; color: %1;").arg(faint));
  s += hover("QLabel", "editor-outline-slot", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += QStringLiteral("QWidget#body-status { border-top: 1px solid %1; }\n").arg(line);
  s += rule("QLabel", "editor-words", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  // The three save states share one size and differ only in ink: faint when quiet, then the
  // warning and the danger colour. The status line keeps its layout as the state changes.
  s += rule("QLabel", "editor-save-quiet", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  s += rule("QLabel", "editor-save-warn", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.warn)));
  s += rule("QLabel", "editor-save-danger", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.danger)));
  return s;
}

// The reference card beside the editor: its header, the picker of another card and the card's text.
QString ref_card_rules(const Palette& p) {
  const QString ink = css(p.ink), faint = css(p.ink_faint), line = css(p.line);
  QString s;
  s += QStringLiteral("QWidget#ref-card-panel { background: %1; }\n").arg(css(p.bg_raised));
  // The switch answers the pointer with a muted ground and the close button below with darker ink;
  // neither changes its size.
  s += rule("QLabel", "editor-ref-switch",
            QStringLiteral("font-size: 14px; font-weight: 700; color: %1; border-radius: 6px;").arg(ink));
  s += hover("QLabel", "editor-ref-switch", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  s += rule("QLabel", "editor-ref-title", QStringLiteral("font-size: 11px; color: %1;").arg(faint));
  s += rule("QLabel", "editor-ref-close", QStringLiteral("font-size: 14px; color: %1;").arg(css(p.ink_soft)));
  s += hover("QLabel", "editor-ref-close", QStringLiteral("color: %1;").arg(ink));
  s += QStringLiteral("QWidget#ref-header { border-bottom: 1px solid %1; }\n").arg(line);
  // No size or colour is set for a candidate's text here, only its room and corners; the hover
  // below fills that same shape.
  s += rule("QLabel", "editor-ref-candidate", QStringLiteral("padding: 7px 10px; border-radius: 7px;"));
  s += hover("QLabel", "editor-ref-candidate", QStringLiteral("background: %1;").arg(css(p.accent_soft)));
  s += rule("QLabel", "editor-ref-none", QStringLiteral("font-size: 12px; color: %1;").arg(faint));
  s += QStringLiteral("QWidget#ref-picker { border-bottom: 1px solid %1; }\n").arg(line);
  // The ground is transparent, so the panel's own raised colour shows through. The family is named
  // in the sheet, and a sheet's font wins over one set on the widget, so this text does not follow
  // a font given by the view. Where the family is not installed, Qt picks a substitute.
  s += QStringLiteral("QTextBrowser#ref-card-md { background: transparent; padding: 14px 18px; font-family: \"Songti SC\"; "
                      "font-size: 14px; color: %1; }\n")
           .arg(ink);
  s += rule("QLabel", "editor-ref-empty", QStringLiteral("padding: 18px; font-size: 12.5px; color: %1;").arg(faint));
  return s;
}

// The insert palette: its state line, its rows of cards and corpus hits, and the empty list.
QString insert_palette_rules(const Palette& p) {
  // `lit` is the one wash for a row under the pointer and a row under the cursor.
  const QString faint = css(p.ink_faint), lit = css(p.accent_soft);
  QString s;
  s += rule("QLabel", "editor-pal-state", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_soft)));
  s += rule("QLabel", "editor-pal-empty", QStringLiteral("padding: 16px 12px; font-size: 12.5px; color: %1;").arg(faint));
  s += rule("QLabel", "editor-pal-chip",
            QStringLiteral("padding: 2px 7px; border-radius: 5px; background: %1; font-size: 10.5px; color: %2;")
                .arg(css(p.bg_muted), css(p.ink_soft)));
  // The texts that lie on a row are transparent, so the wash of a lit row runs on behind them. The
  // chip above is the exception and keeps its muted ground.
  s += rule("QLabel", "editor-pal-title",
            QStringLiteral("font-size: 13.5px; font-weight: 500; color: %1; background: transparent;").arg(css(p.ink)));
  s += rule("QLabel", "editor-pal-excerpt", QStringLiteral("font-size: 11.5px; color: %1; background: transparent;").arg(faint));
  s += rule("QLabel", "editor-pal-action",
            QStringLiteral("font-size: 11px; color: %1; background: transparent;").arg(css(p.accent_ink)));
  s += rule("QLabel", "editor-pal-row", QStringLiteral("border-radius: 9px; background: transparent;"));
  // The lit row differs from the plain one in ground alone, and both hover rules give that same
  // wash. A row therefore looks alike however it was reached, and moving the cursor shifts
  // nothing.
  s += rule("QLabel", "editor-pal-row-lit", QStringLiteral("border-radius: 9px; background: %1;").arg(lit));
  s += hover("QLabel", "editor-pal-row", QStringLiteral("background: %1;").arg(lit));
  s += hover("QLabel", "editor-pal-row-lit", QStringLiteral("background: %1;").arg(lit));
  return s;
}

// The find panel: its scope pills, its rows of hits and the count under them.
QString find_panel_rules(const Palette& p) {
  const QString lit = css(p.accent_soft);
  QString s;
  s += rule("QLabel", "editor-find-scope",
            QStringLiteral("border-radius: 10px; padding: 3px 10px; font-size: 11.5px; border: 1px solid %1; color: %2;")
                .arg(css(p.line), css(p.ink_faint)));
  // The chosen scope keeps the padding and border width of the others and adds a wash, the
  // accent's ink and a slightly heavier weight.
  s += rule("QLabel", "editor-find-scope-on",
            QStringLiteral("border-radius: 10px; padding: 3px 10px; font-size: 11.5px; border: 1px solid %1; background: %2; "
                           "color: %3; font-weight: 500;")
                .arg(css(p.accent), lit, css(p.accent_ink)));
  s += rule("QLabel", "editor-find-row", QStringLiteral("padding: 6px 12px; border-radius: 6px; background: transparent;"));
  // As in the insert palette, lit and hovered rows share one wash, and the padding is equal in
  // both roles so the hits stay in line.
  s += rule("QLabel", "editor-find-row-lit", QStringLiteral("padding: 6px 12px; border-radius: 6px; background: %1;").arg(lit));
  s += hover("QLabel", "editor-find-row", QStringLiteral("background: %1;").arg(lit));
  s += hover("QLabel", "editor-find-row-lit", QStringLiteral("background: %1;").arg(lit));
  // The count carries the dividing line as its own top border, so the line comes and goes with the
  // label.
  s += rule("QLabel", "editor-find-status",
            QStringLiteral("padding: 9px 16px; font-size: 11px; color: %1; border-top: 1px solid %2;").arg(css(p.ink_faint), css(p.line)));
  return s;
}

// The outline over the editor: its title, its close button and a row per heading, each level below
// the first further in.
QString outline_overlay_rules(const Palette& p) {
  // The number of pixels each level adds to a row's left padding.
  constexpr int kLevelIndent = 14;
  const QString lit = css(p.accent_soft);
  QString s;
  s += rule("QLabel", "editor-outline-title", QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "editor-outline-close",
            QStringLiteral("font-size: 12px; color: %1; padding: 3px 8px; border-radius: 6px;").arg(css(p.ink_soft)));
  s += hover("QLabel", "editor-outline-close", QStringLiteral("background: %1;").arg(css(p.bg_muted)));
  // Six levels with two states each give twelve roles, since a sheet cannot work out a padding
  // from a level. A row with a level outside 1 to 6 would find no rule here.
  for (int level = 1; level <= 6; ++level) {
    for (const bool on : {false, true}) {
      // The level fills %1 and the suffix %2, so a lit row of level 3 is
      // "editor-outline-row-3-lit" and a plain one "editor-outline-row-3". The bytes are held in a
      // local because both calls below read them by pointer.
      const QByteArray role = QStringLiteral("editor-outline-row-%1%2").arg(level).arg(on ? "-lit" : "").toLatin1();
      // The left padding is 12 + 14 * (level - 1): 12px at level 1, 26px at level 2 and 82px at
      // level 6. The number fills %1 first, then one call fills the ink, the weight and the
      // ground. Only the first level has weight 500; the rest rely on their indent.
      s += rule("QLabel", role.constData(),
                QStringLiteral("padding: 5px 12px 5px %1px; border-radius: 6px; font-size: 13px; color: %2; font-weight: %3; "
                               "background: %4;")
                    .arg(12 + kLevelIndent * (level - 1))
                    .arg(css(p.ink), level == 1 ? "500" : "400", on ? lit : QStringLiteral("transparent")));
      s += hover("QLabel", role.constData(), QStringLiteral("background: %1;").arg(lit));
    }
  }
  return s;
}

// The quick-write window: its ground, heading and hint, the note's box and the status under it.
QString quick_write_rules(const Palette& p) {
  QString s;
  // The window's ground is the base colour, while the note's box below has the surface colour and
  // a strong line, which marks out where to write.
  s += QStringLiteral("QWidget#quicknote-root { background: %1; }\n").arg(css(p.bg));
  s += rule("QLabel", "editor-quick-heading", QStringLiteral("font-size: 13px; font-weight: 600; color: %1;").arg(css(p.ink)));
  s += rule("QLabel", "editor-quick-hint", QStringLiteral("font-size: 11px; color: %1;").arg(css(p.ink_faint)));
  // The box keeps its own border when it holds the focus.
  s += QStringLiteral("QWidget#quicknote-input QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                      "border-radius: 6px; padding: 4px; font-size: 14px; }\n")
           .arg(css(p.surface), css(p.ink), css(p.line_strong));
  s += rule("QLabel", "editor-quick-status", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.ink_faint)));
  // An error has the size of the ordinary status and only changes the ink, so the line under the
  // note stays where it is.
  s += rule("QLabel", "editor-quick-status-error", QStringLiteral("font-size: 12px; color: %1;").arg(css(p.danger)));
  return s;
}

}  // namespace

// Joins the six groups into one text. Their roles and object names do not overlap, so each group
// can be changed by itself; a name used in two groups would make the later one win.
QString editor_rules(const Palette& p) {
  QString s;
  s += card_editor_rules(p);
  s += ref_card_rules(p);
  s += insert_palette_rules(p);
  s += find_panel_rules(p);
  s += outline_overlay_rules(p);
  s += quick_write_rules(p);
  return s;
}

}  // namespace tessomar_desktop::theme::sheet
