/*
 * Builds the small widgets that the settings categories are put together from: sections, text
 * labels, links, pills and rows. Each function creates its widget under the given parent, so Qt's
 * parent ownership frees it, and returns it for the caller to place in a layout. Looks are not
 * painted here but recorded on the widget as a role and properties; the gear's icon is the
 * exception, as it is coloured when built. Links, pills and the gear share one clickable base and
 * differ in the role they are given afterwards.
 */
#include "desktop/settings/settings_blocks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/look/assets.h"

namespace tessomar_desktop::settings_view {

namespace {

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

QVBoxLayout* column_of(QWidget* owner, int gap) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  return column;
}

// Returns the outer widget, which the caller places, together with the layout inside the card,
// which the caller fills. The gap applies between the items in the card; the distance from heading
// to card is always 8.
Section section(QWidget* parent, const QString& title, int gap) {
  auto* column = new QWidget(parent);
  QVBoxLayout* outer = column_of(column, 8);
  outer->addWidget(small_heading(column, title));
  auto* card = new QFrame(column);
  ui::set_role(card, "settings-card");
  auto* content = new QVBoxLayout(card);
  content->setContentsMargins(18, 18, 18, 18);
  content->setSpacing(gap);
  outer->addWidget(card);
  return {column, content};
}

QLabel* small_heading(QWidget* parent, const QString& text) {
  auto* heading = new QLabel(text, parent);
  heading->setTextFormat(Qt::PlainText);
  ui::set_role(heading, "settings-heading");
  return heading;
}

QLabel* text_label(QWidget* parent, const QString& text, theme::TextSize size, Rgba Palette::*ink, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  set_text_look(label, size, ink);
  return label;
}

void set_text_look(QLabel* label, theme::TextSize size, Rgba Palette::*ink) {
  // Finds the ink's name by comparing member pointers, so the label stores which ink it uses and
  // not a colour value. Each ink passed in must have an entry in kInks, since the name is read
  // through this iterator.
  const auto named = std::ranges::find(theme::kInks, ink, &theme::NamedInk::ink);
  Q_ASSERT(named != std::end(theme::kInks));
  label->setProperty("px", QString::number(theme::text_px(size)));
  label->setProperty("ink", QString::fromLatin1(named->name));
  ui::set_role(label, "settings-text");
}

void set_weight(QLabel* label, int weight) { label->setProperty("weight", QString::number(weight)); }

QWidget* label_row(QWidget* parent, const QString& label) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* title = text_label(row, label, TextSize::label, &Palette::ink);
  title->setMinimumWidth(0);
  // Ignored lets the title shrink below the width of its text, and the stretch of 1 gives it all
  // spare width. Whatever a caller adds to the row's layout afterwards sits at the right end.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line->addWidget(title, 1);
  return row;
}

QLabel* link(QWidget* parent, const char* id, const QString& label, Click click) {
  QLabel* l = clickable(parent, id, label, std::move(click));
  ui::set_role(l, "settings-link");
  return l;
}

QLabel* muted_link(QWidget* parent, const char* id, const QString& label, Click click) {
  QLabel* l = clickable(parent, id, label, std::move(click));
  ui::set_role(l, "settings-muted-link");
  return l;
}

QLabel* gear_toggle(QWidget* parent, const Palette& pal, const char* id, bool active, Click click) {
  QLabel* gear = clickable(parent, id, QString(), std::move(click));
  // The gear is a picture without text, so it needs a name of its own for assistive technology.
  gear->setAccessibleName(ui::trq("screen.settings"));
  gear->setFixedSize(28, 28);
  gear->setAlignment(Qt::AlignCenter);
  // The icon's colour is fixed at this moment from the palette and the active flag, so a change of
  // either needs a new gear.
  gear->setPixmap(icon_pixmap("icons/settings.svg", ui::qcolor(active ? pal.accent_ink : pal.ink_soft), 13));
  ui::set_role(gear, active ? "settings-gear-on" : "settings-gear");
  return gear;
}

QLabel* separator_dot(QWidget* parent) {
  return text_label(parent, QStringLiteral("\u00b7"), TextSize::body, &Palette::ink_faint);
}

QWidget* segmented(QWidget* parent, const std::vector<Pill>& pills, bool compact) {
  auto* group = new QFrame(parent);
  ui::set_role(group, "settings-pills");
  group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* line = new QHBoxLayout(group);
  line->setContentsMargins(2, 2, 2, 2);
  line->setSpacing(2);
  for (const Pill& p : pills) {
    // The temporary bytes from qPrintable last until the end of this statement, which is enough
    // because clickable turns the id into a QString at once.
    QLabel* pill = clickable(group, qPrintable(p.id), p.label, p.click);
    pill->setProperty("current", p.current);
    // Two flags choose among four roles: a current pill in a compact group gets
    // "settings-pill-current-compact", and a plain one in a normal group "settings-pill".
    ui::set_role(pill, p.current ? (compact ? "settings-pill-current-compact" : "settings-pill-current")
                                 : (compact ? "settings-pill-compact" : "settings-pill"));
    line->addWidget(pill);
  }
  return group;
}

QWidget* choice_row(QWidget* parent, QWidget* label, QWidget* control) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  // The row takes over both widgets from whatever parent they had, so a caller may build them
  // under another widget first, as show_hide_row does.
  label->setParent(row);
  control->setParent(row);
  line->addWidget(label, 0, Qt::AlignVCenter);
  line->addWidget(control, 0, Qt::AlignVCenter);
  line->addStretch(1);
  return row;
}

// The key serves both as the translation key of the label and as the stem of the object names: a
// key "a.b" gives pills "a.b-show" and "a.b-hide". Exactly one pill is current, as the second
// takes the negated flag. Each click holds its own copy of the callback and passes the wanted
// value, so pressing the current pill sets the same value again instead of flipping it.
QWidget* show_hide_row(QWidget* parent, const char* key, bool shown, std::function<void(bool)> set) {
  const QString base = QString::fromUtf8(key);
  std::vector<Pill> pills = {
      {base + "-show", ui::trq("settings.show"), shown, [set] { set(true); }},
      {base + "-hide", ui::trq("settings.hide"), !shown, [set] { set(false); }},
  };
  return choice_row(parent, text_label(parent, ui::trq(key), TextSize::label, &Palette::ink), segmented(parent, pills));
}

}  // namespace tessomar_desktop::settings_view
