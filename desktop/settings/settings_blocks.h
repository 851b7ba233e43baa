#pragma once
// The pieces every category of the settings page is built from, so that all of them share one
// spacing, one type scale and one use of colour: a titled section card, a label row, text links,
// the gear that opens a row's controls, the dot between links, and the segmented pills of a choice.
// Their looks are the application sheet's rules, named by role; the gear takes the palette its icon
// is drawn in. Where a piece is clickable it carries the element id and the handler its caller
// gives (a click, or Enter and Space once Tab reached it). None keeps state.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "desktop/look/theme.h"

class QLabel;
class QVBoxLayout;

namespace tessomar_desktop::settings_view {

using Click = std::function<void()>;
using theme::TextSize;

// A vertical layout on `owner` without margins, its items `gap` apart.
QVBoxLayout* column_of(QWidget* owner, int gap);

// A section: the small heading `title` over a card (18 px padding, 12 px corners, a hairline border)
// whose column the caller fills; `content` is that column's layout.
struct Section {
  QWidget* widget;
  QVBoxLayout* content;
};
Section section(QWidget* parent, const QString& title, int gap);

// 13 px, weight 700, muted.
QLabel* small_heading(QWidget* parent, const QString& text);
// Plain text at `size` in the palette's `ink`, one line unless `wrap`. The ink is one of
// `theme::kInks`: the application sheet has its rules, as it has each size's.
QLabel* text_label(QWidget* parent, const QString& text, theme::TextSize size, Rgba Palette::*ink, bool wrap = false);
// Gives a label the look of `text_label` at another size or ink.
void set_text_look(QLabel* label, theme::TextSize size, Rgba Palette::*ink);
// Sets a text label's weight (500 or 600) instead of the regular one.
void set_weight(QLabel* label, int weight);
// A row whose label (14 px) takes the free width; the caller appends the controls after it.
QWidget* label_row(QWidget* parent, const QString& label);

// The primary action of a row: 12.5 px, weight 500, link colour, no hover change.
QLabel* link(QWidget* parent, const char* id, const QString& label, Click click);
// A secondary action: 12.5 px, muted, turning to the text colour under the pointer.
QLabel* muted_link(QWidget* parent, const char* id, const QString& label, Click click);
// The 28 × 28 gear that opens and closes a row's controls; tinted while `active`.
QLabel* gear_toggle(QWidget* parent, const Palette& pal, const char* id, bool active, Click click);
// "·" between links in a wrapping row.
QLabel* separator_dot(QWidget* parent);

// One pill of a segmented choice.
struct Pill {
  QString id;
  QString label;
  bool current;
  Click click;
};
// The pills side by side in a filled group; the current one is filled in a stronger colour, the
// others muted with a hover fill. `compact` takes 4 px of vertical padding instead of 5. Every pill
// runs its handler when clicked, the current one too.
QWidget* segmented(QWidget* parent, const std::vector<Pill>& pills, bool compact = false);
// The label (14 px) then, 10 px on, its control, vertically centred; the rest of the width empty.
QWidget* choice_row(QWidget* parent, QWidget* label, QWidget* control);
// The Show and Hide pills of a boolean setting ("<key>-show", "<key>-hide") in a choice row
// labelled by the text of `key`.
QWidget* show_hide_row(QWidget* parent, const char* key, bool shown, std::function<void(bool)> set);

}  // namespace tessomar_desktop::settings_view
