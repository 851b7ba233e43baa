/*
 * Draws the project switcher from child widgets that are mostly built once in the constructor and
 * refilled by `render`, which reads the rows and the library's loading state afresh from the app
 * each time. Row labels are the exception, made when a render first needs them and then reused.
 * Clicks change nothing in the widgets themselves: they go to the palette, the library or the
 * shell, and the result shows at a later `render`. The layer starts hidden, and `render` does not
 * show it.
 */
#include "desktop/palette/switcher_popup.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/components/text.h"
#include "desktop/components/keyboard.h"
#include "desktop/library/library.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/shell.h"

namespace tessomar_desktop {

namespace {

constexpr int kBoxLeft = 12;
constexpr int kBoxTop = 58;
constexpr int kSwitcherWidth = 260;

}  // namespace

SwitcherPopup::SwitcherPopup(QWidget* parent, App& app)
    : QWidget(parent), owner_(&app), box_(new QWidget(this)), header_(new QLabel(box_)), empty_(new QLabel(box_)),
      retry_(new ui::ClickLabel(box_, "switcher-retry")), divider_(new QWidget(box_)),
      all_(new ui::ClickLabel(box_, "switcher-all-projects")) {
  setObjectName("switcher-layer");
  ui::mark_modal(this);
  // The handlers hold the app weakly, so a click that arrives after the app is gone does nothing.
  QPointer<App> owner(&app);
  scrim_ = new ui::Scrim(this, "switcher-scrim", std::nullopt, [owner] {
    if (owner) owner->palette().close_switcher();
  });
  box_->setObjectName("switcher-box");
  box_->setAttribute(Qt::WA_StyledBackground);
  box_->setFixedWidth(kSwitcherWidth);
  // The scrim was created after the box and would lie over it, taking its clicks; raising the box
  // puts it back on top.
  box_->raise();
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(0);
  header_->setTextFormat(Qt::PlainText);
  ui::set_role(header_, "switcher-header");
  header_->setContentsMargins(10, 4, 10, 6);
  column->addWidget(header_);
  rows_ = new QVBoxLayout();
  rows_->setSpacing(2);
  column->addLayout(rows_);
  empty_->setTextFormat(Qt::PlainText);
  ui::set_role(empty_, "switcher-empty");
  column->addWidget(empty_);
  retry_->setCursor(Qt::PointingHandCursor);
  ui::set_role(retry_, "switcher-retry");
  retry_->on_click([owner] {
    if (owner) owner->library().refresh();
  });
  column->addWidget(retry_);
  divider_->setFixedHeight(1);
  ui::set_role(divider_, "switcher-divider");
  divider_->setAttribute(Qt::WA_StyledBackground);
  column->addSpacing(6);
  column->addWidget(divider_);
  column->addSpacing(6);
  all_->setCursor(Qt::PointingHandCursor);
  ui::set_role(all_, "switcher-all");
  all_->on_click([owner] {
    if (owner) owner->shell().navigate(Screen::projects);
  });
  column->addWidget(all_);
  ui::large_shadow(box_);
  hide();
}

void SwitcherPopup::resizeEvent(QResizeEvent* event) {
  scrim_->setGeometry(rect());
  box_->move(kBoxLeft, kBoxTop);
  QWidget::resizeEvent(event);
}

void SwitcherPopup::render(const App& app) {
  header_->setText(ui::trq("switcher.recent_title"));

  const std::vector<palette::SwitcherRow> rows = app.palette().switcher_rows();
  // Labels are added but not removed: going from 4 rows to 2 hides the last two and keeps them for
  // a later render.
  while (row_widgets_.size() < rows.size()) {
    auto* row = new ui::ClickLabel(box_);
    row->setTextFormat(Qt::PlainText);
    rows_->addWidget(row);
    row_widgets_.push_back(row);
  }
  QPointer<App> owner = owner_;
  for (std::size_t i = 0; i < row_widgets_.size(); ++i) {
    ui::ClickLabel* w = row_widgets_[i];
    w->setVisible(i < rows.size());
    if (i >= rows.size()) continue;
    const palette::SwitcherRow& r = rows[i];
    w->setObjectName(ui::qs("switcher-" + r.root));
    const QString check = r.open ? QString::fromUtf8("✓") : QString(" ");
    // 260 - 12 - 20 - 14 - 8 leaves 206 pixels for the title; the 12 equals the column's two side
    // margins of 6.
    const int title_room = kSwitcherWidth - 12 - 20 - 14 - 8;
    // Elided in the font its role gives it.
    ui::set_role(w, r.open ? "switcher-row-open" : "switcher-row");
    w->ensurePolished();
    w->setText(check + "  " + w->fontMetrics().elidedText(ui::qs(r.title), Qt::ElideRight, title_room));
    w->setCursor(r.open ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The open project's row is where the author already is.
    if (r.open) {
      // This label may have stood for another project in an earlier render, so the handler from
      // then has to go.
      w->on_click({});
    } else {
      // The root is copied into the handler because `rows` is gone by the time of a click.
      w->on_click([owner, root = r.root] {
        if (owner) owner->palette().switch_to_project(root);
      });
    }
  }

  const bool empty = app.library().state().rows.empty();
  // Retry takes the place of the empty text only when a load failed, none is running and there are
  // no library rows; a failure with rows still present shows neither.
  const bool failed = empty && !app.library().state().rows_loading && app.library().state().rows_failed;
  empty_->setVisible(empty && !failed);
  empty_->setText(ui::trq(app.library().state().rows_loading ? "home.loading" : "switcher.none_other"));
  retry_->setVisible(failed);
  retry_->setText(ui::trq("switcher.load_retry"));
  all_->setText(ui::trq("switcher.all_projects"));
  // No layout manages the box, so its height has to be fitted here to what is now visible.
  box_->adjustSize();
}

}  // namespace tessomar_desktop
