/*
 * Builds the small parts the settings bodies are put together from: titled cards, headings, links,
 * pills and label rows. Each function makes new widgets under the given parent, writes the
 * palette's colours into their style sheets and hands them back, keeping nothing. A changed theme
 * or choice therefore shows only once the caller builds the part again. The clickable parts share
 * `clickable` for keyboard and focus handling and differ in their style sheets.
 */
#include "desktop/views/settings_blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/text.h"
#include "desktop/look/assets.h"

namespace tessomar_desktop::settings_view {

namespace {

// `QString::number` writes a decimal point in every locale, as a style sheet needs: 12.5 gives
// "12.5px" and 14 gives "14px".
QString px(double size) { return QString::number(size) + "px"; }

// A clickable label: plain text, the pointing hand, a Tab stop whose focus shows as a border.
QLabel* clickable(QWidget* parent, const char* id, const QString& text, Click click) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(id);
  label->setTextFormat(Qt::PlainText);
  label->setCursor(Qt::PointingHandCursor);
  ui::keyboard_button(label, text, true, std::move(click), ui::FocusFrom::tab_only);
  return label;
}

}  // namespace

// The layout is installed on `owner`, which must not have one yet.
QVBoxLayout* column_of(QWidget* owner, int gap) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  return column;
}

// Returns the widget to place on the page and the layout to fill with the section's rows. `gap`
// separates those rows only; the heading stands a fixed 8 px above the card.
Section section(QWidget* parent, const Palette& pal, const QString& title, int gap) {
  auto* column = new QWidget(parent);
  QVBoxLayout* outer = column_of(column, 8);
  outer->addWidget(small_heading(column, pal, title));
  auto* card = new QFrame(column);
  // QLabel derives from QFrame, so a bare QFrame rule would draw this border and background around
  // labels inside the card too. The property limits the rule to the card, and is set before the
  // sheet so that the selector matches.
  card->setProperty("settings_card", true);
  card->setStyleSheet(QString("QFrame[settings_card=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(ui::css(pal.surface), ui::css(pal.line)));
  auto* content = new QVBoxLayout(card);
  content->setContentsMargins(18, 18, 18, 18);
  content->setSpacing(gap);
  outer->addWidget(card);
  return {column, content};
}

QLabel* small_heading(QWidget* parent, const Palette& pal, const QString& text) {
  auto* heading = new QLabel(text, parent);
  heading->setTextFormat(Qt::PlainText);
  heading->setStyleSheet(QString("QLabel { font-size: 13px; font-weight: 700; color: %1; background: transparent; }")
                             .arg(ui::css(pal.ink_soft)));
  return heading;
}

QLabel* text_label(QWidget* parent, const QString& text, double size, const Rgba& colour, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  // Without `border: none` and the transparent background, a sheet on an enclosing widget could
  // draw its own behind the text.
  label->setStyleSheet(QString("QLabel { font-size: %1; color: %2; background: transparent; border: none; }")
                           .arg(px(size), ui::css(colour)));
  return label;
}

// The title takes all the spare width, so a control the caller adds to the row's layout lands at
// the right edge.
QWidget* label_row(QWidget* parent, const Palette& pal, const QString& label) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* title = text_label(row, label, 14, pal.ink);
  title->setMinimumWidth(0);
  // Ignoring the size hint lets a long title be cut short instead of widening the whole page.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line->addWidget(title, 1);
  return row;
}

QLabel* link(QWidget* parent, const Palette& pal, const char* id, const QString& label, Click click) {
  QLabel* l = clickable(parent, id, label, std::move(click));
  // The border is there from the start, only transparent, so gaining focus recolours it and the
  // text does not shift. The other clickable parts do the same.
  l->setStyleSheet(QString("QLabel { font-size: 12.5px; font-weight: 500; color: %1; border: 1px solid transparent;"
                           " border-radius: 4px; } QLabel:focus { border-color: %2; }")
                       .arg(ui::css(pal.accent_ink), ui::css(pal.accent)));
  return l;
}

QLabel* muted_link(QWidget* parent, const Palette& pal, const char* id, const QString& label, Click click) {
  QLabel* l = clickable(parent, id, label, std::move(click));
  l->setStyleSheet(QString("QLabel { font-size: 12.5px; color: %1; border: 1px solid transparent; border-radius: 4px; }"
                           " QLabel:hover { color: %2; } QLabel:focus { border-color: %3; }")
                       .arg(ui::css(pal.ink_soft), ui::css(pal.ink), ui::css(pal.accent)));
  return l;
}

QLabel* gear_toggle(QWidget* parent, const Palette& pal, const char* id, bool active, Click click) {
  QLabel* gear = clickable(parent, id, QString(), std::move(click));
  // The gear has no text, so its name for screen readers has to be set separately.
  gear->setAccessibleName(ui::trq("screen.settings"));
  gear->setFixedSize(28, 28);
  gear->setAlignment(Qt::AlignCenter);
  gear->setPixmap(icon_pixmap("icons/settings.svg", ui::qcolor(active ? pal.accent_ink : pal.ink_soft), 13));
  gear->setStyleSheet(QString("QLabel { background: %1; border: 1px solid transparent; border-radius: 5px; }"
                              " QLabel:hover { background: %2; } QLabel:focus { border-color: %3; }")
                          .arg(active ? ui::css(pal.accent_soft) : QString("transparent"), ui::css(pal.tint),
                               ui::css(pal.accent)));
  return gear;
}

QLabel* separator_dot(QWidget* parent, const Palette& pal) {
  return text_label(parent, QStringLiteral("\u00b7"), 12.5, pal.ink_faint);
}

// A click runs the pill's callback but does not move the highlight: `current` is read once, here,
// so the group must be rebuilt to show the new choice.
QWidget* segmented(QWidget* parent, const Palette& pal, const std::vector<Pill>& pills, bool compact) {
  auto* group = new QFrame(parent);
  group->setProperty("settings_pills", true);
  group->setStyleSheet(QString("QFrame[settings_pills=\"true\"] { background: %1; border-radius: 8px; }").arg(ui::css(pal.bg_muted)));
  group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* line = new QHBoxLayout(group);
  line->setContentsMargins(2, 2, 2, 2);
  line->setSpacing(2);
  for (const Pill& p : pills) {
    // The pointer from `qPrintable` lives only until the end of this statement, which is enough
    // because the object name is stored as a QString.
    QLabel* pill = clickable(group, qPrintable(p.id), p.label, p.click);
    pill->setProperty("current", p.current);
    const QString padding = compact ? "3px 11px" : "4px 11px";
    // The placeholders are numbered separately in the two sheets: padding is %3 for the current
    // pill and %2 for the others.
    pill->setStyleSheet(
        p.current ? QString("QLabel { font-size: 12.5px; font-weight: 600; color: %1; background: %2; padding: %3;"
                            " border: 1px solid transparent; border-radius: 6px; } QLabel:focus { border-color: %4; }")
                        .arg(ui::css(pal.ink), ui::css(pal.surface), padding, ui::css(pal.accent))
                  : QString("QLabel { font-size: 12.5px; color: %1; background: transparent; padding: %2;"
                            " border: 1px solid transparent; border-radius: 6px; } QLabel:hover { background: %3; }"
                            " QLabel:focus { border-color: %4; }")
                        .arg(ui::css(pal.ink_soft), padding, ui::css(pal.tint), ui::css(pal.accent)));
    line->addWidget(pill);
  }
  return group;
}

// Takes over `label` and `control`, whatever parent they were made with, so they are deleted with
// the row. The trailing stretch keeps the two side by side at the left, unlike `label_row`.
QWidget* choice_row(QWidget* parent, const Palette& /*pal*/, QWidget* label, QWidget* control) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  label->setParent(row);
  control->setParent(row);
  line->addWidget(label, 0, Qt::AlignVCenter);
  line->addWidget(control, 0, Qt::AlignVCenter);
  line->addStretch(1);
  return row;
}

// `key` is both the label's translation key and the stem of the pills' ids: "a.b" gives "a.b-show"
// and "a.b-hide". Exactly one pill is current, and clicking that one still calls `set` with the
// value it already has.
QWidget* show_hide_row(QWidget* parent, const Palette& pal, const char* key, bool shown, std::function<void(bool)> set) {
  const QString base = QString::fromUtf8(key);
  std::vector<Pill> pills = {
      {base + "-show", ui::trq("settings.show"), shown, [set] { set(true); }},
      {base + "-hide", ui::trq("settings.hide"), !shown, [set] { set(false); }},
  };
  return choice_row(parent, pal, text_label(parent, ui::trq(key), 14, pal.ink), segmented(parent, pal, pills));
}

}  // namespace tessomar_desktop::settings_view
