/*
 * Shows the open card's headings as a column of clickable rows in an overlay box. The constructor
 * builds the fixed frame, the header and the key hook once; render then fills in texts, roles and
 * rows from the studio's current outline. Clicks and keys change nothing in the widget itself:
 * they go to the studio, whose state render reads the next time it runs. Callbacks hold the
 * application through a QPointer, so they do nothing once it has been destroyed.
 */
#include "desktop/studio/outline_overlay.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/frame/frame.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

// A row's role by its heading's level (1 to 6), plain and under the cursor: each level below the
// first stands further in.
constexpr std::array<std::array<const char*, 2>, 6> kRowRoles{{
    {"editor-outline-row-1", "editor-outline-row-1-lit"},
    {"editor-outline-row-2", "editor-outline-row-2-lit"},
    {"editor-outline-row-3", "editor-outline-row-3-lit"},
    {"editor-outline-row-4", "editor-outline-row-4-lit"},
    {"editor-outline-row-5", "editor-outline-row-5-lit"},
    {"editor-outline-row-6", "editor-outline-row-6-lit"},
}};

// The level is clamped before it becomes an index, so it cannot leave the table: level 0 uses the
// first pair and level 9 the sixth.
const char* row_role(unsigned level, bool lit) {
  return kRowRoles[std::clamp<unsigned>(level, 1, kRowRoles.size()) - 1][lit ? 1 : 0];
}

}  // namespace

OutlineOverlay::OutlineOverlay(QWidget* parent, App& app)
    : OverlayFrame(parent, "outline-scrim", "outline-box", 110, 440,
                   [owner = QPointer<App>(&app)] {
                     if (owner) owner->frame().close_overlay_return_keyboard();
                   }),
      owner_(&app), title_(new QLabel(this)), close_(new ui::ClickLabel(this, "outline-close")), list_(new QWidget(this)) {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 12, 12, 12);
  title_->setTextFormat(Qt::PlainText);
  row->addWidget(title_);
  row->addStretch(1);
  close_->setCursor(Qt::PointingHandCursor);
  QPointer<App> owner(&app);
  // The button shares the toggle with the command that opens the outline. As it can be clicked
  // only while the outline shows, the toggle closes it here.
  close_->on_click([owner] {
    if (owner) owner->studio().toggle_outline();
  });
  row->addWidget(close_);
  column()->addWidget(header);
  auto* rows = new QVBoxLayout(list_);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->setSpacing(1);
  column()->addWidget(list_);
  // The editor keeps the focus: the outline's keys are taken before any widget sees them.
  take_keys_of(qApp, [owner](int key, Qt::KeyboardModifiers modifiers) {
    return owner && owner->studio().outline_key(key, modifiers);
  });
}

// Can be run again at any time: labels are looked up and set anew on each pass, and existing row
// widgets are reused.
void OutlineOverlay::render(const App& app) {
  title_->setText(ui::trq("outline.title"));
  ui::set_role(title_, "editor-outline-title");
  close_->setText(ui::trq("action.close"));
  ui::set_role(close_, "editor-outline-close");
  const std::vector<tessomar_project::outline::Section> sections = app.studio().current_outline();
  const std::optional<std::size_t> caret = app.studio().caret_section();
  QPointer<App> owner = owner_;
  // Rows are added when the outline outgrows them and are never removed or reordered. That is what
  // lets each click handler keep the index it was made with: row 3 stands for section 3 in
  // whatever outline is current.
  while (rows_.size() < sections.size()) {
    const std::size_t i = rows_.size();
    const std::string id = "outline-row-" + std::to_string(i);
    auto* row = new ui::ClickLabel(list_, id.c_str());
    row->setCursor(Qt::PointingHandCursor);
    row->on_click([owner, i] {
      if (owner) owner->studio().go_to_section(i);
    });
    list_->layout()->addWidget(row);
    rows_.push_back(row);
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Surplus rows are hidden, not deleted. After going from five headings to three, rows 3 and 4
    // keep their old text out of sight until they are needed again.
    rows_[i]->setVisible(i < sections.size());
    if (i >= sections.size()) continue;
    const auto& section = sections[i];
    // An ideographic space holds the tick's place, so titles start at about the same point with or
    // without it. When the caret is in no section the comparison is false for every row, and none
    // is ticked.
    const QString mark = caret == i ? QStringLiteral("✓") : QStringLiteral("　");
    rows_[i]->setText(mark + "  " + ui::qs(section.title));
    // The lit role follows the keyboard highlight, not the caret, so the ticked row and the lit
    // row can differ once the arrows have been used.
    ui::set_role(rows_[i], row_role(section.level, i == app.studio().state().outline_cursor));
  }
  OverlayFrame::render();
}

}  // namespace tessomar_desktop
