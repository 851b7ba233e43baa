/*
 * Builds and draws the overlay that offers three ways to split a card. The constructor makes the
 * rows once and ties each to a split mode and to the arrow keys; render then fills in texts and
 * colours, and can be called again when the language or palette changes. A row's index is what
 * links its label, its hint and the split it starts, and the chosen row is simply the one with the
 * focus, so no separate index is stored.
 */
#include "desktop/cards/split_picker.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"

namespace tessomar_desktop {

SplitPicker::SplitPicker(QWidget* parent, App& app)
    : OverlayFrame(parent, "split-scrim", "split-box", 120, 320, [owner = QPointer<App>(&app)] {
        if (owner) owner->frame().close_overlay();
      }) {
  QPointer<App> owner(&app);
  title_ = new QLabel(this);
  column()->addWidget(title_);
  for (std::size_t mode = 0; mode < rows_.size(); ++mode) {
    auto* row = new ui::ClickLabel(this);
    row->setCursor(Qt::PointingHandCursor);
    row->setTextFormat(Qt::RichText);
    ui::set_role(row, "split-row");
    // The row holding the keyboard is the chosen one: Up and Down move it, Enter and Space split.
    ui::keyboard_button(row, QString(), true, [owner, mode] {
      // The row index is cast straight to SplitMode, so kModes in render must list its labels in
      // the order of the enum's values, or a row would start a different split from the one it
      // names.
      if (owner) owner->cards().do_split(static_cast<tessomar_project::split::SplitMode>(mode));
    });
    rows_[mode] = row;
    column()->addWidget(row);
  }
  focus_on_open(rows_.front());
  for (ui::ClickLabel* row : rows_) {
    take_keys_of(row, [this](int key, Qt::KeyboardModifiers modifiers) {
      // The keypad flag is ignored because some platforms set it on ordinary arrow keys; with any
      // other modifier, or another key, false leaves the key unhandled here.
      if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier || (key != Qt::Key_Up && key != Qt::Key_Down)) return false;
      const auto at = std::find_if(rows_.begin(), rows_.end(), [](QWidget* r) { return r->hasFocus(); });
      if (at == rows_.end()) {
        rows_.front()->setFocus(Qt::TabFocusReason);
      } else if (key == Qt::Key_Down && at + 1 != rows_.end()) {
        (*(at + 1))->setFocus(Qt::TabFocusReason);
      } else if (key == Qt::Key_Up && at != rows_.begin()) {
        (*(at - 1))->setFocus(Qt::TabFocusReason);
      }
      // Up on the first row and Down on the last move nothing but still count as handled, so there
      // is no wrapping.
      return true;
    });
  }
  title_->setTextFormat(Qt::PlainText);
  ui::set_role(title_, "split-title");
}

// Each row is named after its label in the current language ("split-" and the label).
void SplitPicker::render(const Palette& pal) {
  static constexpr std::array<std::pair<const char*, const char*>, 3> kModes = {{
      {"toolbar.split_heading", "toolbar.split_heading_hint"},
      {"toolbar.split_para", "toolbar.split_para_hint"},
      {"toolbar.split_sentence", "toolbar.split_sentence_hint"},
  }};
  title_->setText(ui::trq("toolbar.split_title"));
  for (std::size_t mode = 0; mode < kModes.size(); ++mode) {
    const QString label = ui::trq(kModes[mode].first);
    ui::ClickLabel* row = rows_[mode];
    row->setObjectName("split-" + label);
    if (row->accessibleName() != label) row->setAccessibleName(label);
    // The row shows rich text, so label and hint are escaped. The four values go into one arg
    // call, which fills the places in a single pass; a "%1" inside a translated label is therefore
    // not replaced.
    row->setText(QString("<div style=\"font-size:14px; font-weight:500; color:%1;\">%2</div>"
                         "<div style=\"font-size:12px; color:%3;\">%4</div>")
                     .arg(ui::css(pal.ink), label.toHtmlEscaped(), ui::css(pal.ink_faint),
                          ui::trq(kModes[mode].second).toHtmlEscaped()));
  }
  OverlayFrame::render();
}

}  // namespace tessomar_desktop
