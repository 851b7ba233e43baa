/*
 * Shows the headings of the current outline as a list of clickable rows over the studio. The
 * constructor builds the header and an empty list, and hooks the application's keys so that the
 * studio can act on them. Each `render` fetches the sections, the caret's section and the cursor
 * from the studio and writes them into the rows. Clicks and keys go back to the studio, and no
 * selection is kept here.
 */
#include "desktop/views/outline_overlay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/colours.h"
#include "desktop/components/text.h"
#include "desktop/studio/studio.h"

namespace tessomar_desktop {

namespace {

// Each heading level below the first moves its row this much further in.
constexpr int kLevelIndent = 14;

}  // namespace

OutlineOverlay::OutlineOverlay(QWidget* parent, App& app)
    : OverlayFrame(parent, "outline-scrim", "outline-box", 110, 440,
                   [owner = QPointer<App>(&app)] {
                     if (owner) owner->studio().close_overlay_return_keyboard();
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
    // Once the `App` is gone the answer is false, as for a key the outline does not take.
    return owner && owner->studio().outline_key(key, modifiers);
  });
}

void OutlineOverlay::render(const App& app, const Palette& pal) {
  title_->setText(ui::trq("outline.title"));
  ui::set_style(title_, QString("QLabel { font-size: 13px; font-weight: 600; color: %1; }").arg(ui::css(pal.ink)));
  close_->setText(ui::trq("action.close"));
  close_->set_style(QString("QLabel { font-size: 12px; color: %1; padding: 3px 8px; border-radius: 6px; }"
                            " QLabel:hover { background: %2; }")
                        .arg(ui::css(pal.ink_soft), ui::css(pal.bg_muted)));
  const std::vector<tessomar_project::outline::Section> sections = app.studio().current_outline();
  const std::optional<std::size_t> caret = app.studio().caret_section();
  QPointer<App> owner = owner_;
  // Rows are added when the outline is longer than any before and are not removed after. Going
  // from 8 sections to 5 leaves rows 5 to 7 hidden for later use. A click handler holds the row's
  // index, not its section, so a reused row leads to whichever section stands at that index.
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
    rows_[i]->setVisible(i < sections.size());
    if (i >= sections.size()) continue;
    const auto& section = sections[i];
    // An empty `caret` equals no index, so no row is ticked then. The full-width space stands
    // where the tick would be, to keep the titles in line.
    const QString mark = caret == i ? QStringLiteral("✓") : QStringLiteral("　");
    rows_[i]->setText(mark + "  " + ui::qs(section.title));
    // The left padding is 12 px at level 1, 26 at level 2 and 40 at level 3. Level 0 is checked
    // before the subtraction and sits at 12 like level 1. The background marks the keyboard's
    // cursor, which can be on another row than the tick.
    rows_[i]->set_style(
        QString("QLabel { padding: 5px 12px 5px %1px; border-radius: 6px; font-size: 13px; color: %2; font-weight: %3;"
                " background: %4; } QLabel:hover { background: %5; }")
            .arg(12 + kLevelIndent * static_cast<int>(section.level > 0 ? section.level - 1 : 0))
            .arg(ui::css(pal.ink), section.level == 1 ? "500" : "400",
                 i == app.studio().state().outline_cursor ? ui::css(pal.accent_soft) : "transparent", ui::css(pal.accent_soft)));
  }
  OverlayFrame::render(pal);
}

}  // namespace tessomar_desktop
