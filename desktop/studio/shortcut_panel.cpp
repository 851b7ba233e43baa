#include "desktop/studio/shortcut_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/keys/key_tables.h"
#include "desktop/keys/keys.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

ShortcutPanel::ShortcutPanel(QWidget* parent, App& app) : ui::ModalView(parent) {
  setObjectName("keymap-panel");
  title_ = ui::modal_title(this, QString());
  title_->setObjectName("keymap-title");
  QWidget* header = ui::modal_header(this, title_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  // Room for the scroll bar, so it never covers the key caps.
  column->setContentsMargins(0, 0, 14, 0);
  column->setSpacing(0);
  const std::vector<keys::KeyRow> keys_rows = app.keys().rows();
  for (const keys::ScopeSection& section : keys::panel_sections()) {
    bool heading_added = false;
    for (const keys::KeyRow& key : keys_rows) {
      if (key.scope != section.scope) continue;
      if (!heading_added) {
        QLabel* heading = ui::plain_label(body, "keymap-section");
        ui::set_role(heading, "keymap-heading");
        column->addWidget(heading);
        sections_.push_back({heading, section.heading});
        heading_added = true;
      }
      auto* row = new QWidget(body);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 4, 0, 4);
      line->setSpacing(16);
      QLabel* legend = ui::plain_label(row, "keymap-legend");
      QLabel* cap = ui::plain_label(row, "keymap-cap");
      ui::set_role(legend, "keymap-legend");
      ui::set_role(cap, "keymap-cap");
      cap->setText(ui::qs(keys::chord_text(key.keystroke)));
      // The cap keeps its full width and a long legend wraps beside it: a row wider than the
      // box would be cut at its right edge, taking the cap with it.
      legend->setWordWrap(true);
      legend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      line->addWidget(legend, 1, Qt::AlignVCenter);
      line->addWidget(cap, 0, Qt::AlignVCenter);
      column->addWidget(row);
      rows_.push_back({legend, cap, key.legend});
    }
  }

  auto* footer = new QWidget(this);
  auto* footer_row = new QHBoxLayout(footer);
  footer_row->setContentsMargins(0, 0, 0, 0);
  footer_row->addStretch(1);
  close_ = ui::guide_btn(footer, "keymap-close", QString(), false);
  QPointer<App> owner(&app);
  // The close button leaves the keyboard where it is; Escape hands it back to writing.
  ui::on_click_or_key(close_, [owner] {
    if (owner) owner->frame().close_overlay();
  });
  footer_row->addWidget(close_);
  frame_parts(header, body, footer);
}

void ShortcutPanel::render() {
  title_->setText(ui::trq("keymap.title"));
  for (const Section& section : sections_) section.heading->setText(ui::trq(section.heading_key));
  for (const Row& row : rows_) row.legend->setText(ui::trq(row.legend_key));
  close_->setText(ui::trq("action.close"));
  close_->setAccessibleName(close_->text());
  ui::style_guide_btn(close_, false);
  // A legend of the other language wraps to another number of lines: its row takes the new height
  // now, before the panel is drawn, rather than once the layouts it asked to redo have run.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  render_frame();
}

}  // namespace tessomar_desktop
