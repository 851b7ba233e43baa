/*
 * Builds its widgets once in the constructor and afterwards only redraws them from the library's
 * state. A click changes nothing here: it calls a Library operation, and the outcome shows when
 * render next reads the selection, the running flag and the receipt. The failure rows are the
 * exception to the fixed widgets, being destroyed and created again whenever the data they were
 * drawn from has moved on.
 */
#include "desktop/library/batch_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <QVBoxLayout>

#include "desktop/app/app.h"
#include "desktop/components/button.h"
#include "desktop/components/click_label.h"
#include "desktop/components/role.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/library/trash_rules.h"

namespace tessomar_desktop {

// Members are initialised in the order the header declares them, and bar_ and receipt_ serve as
// parents for members after them, so both must stay declared ahead of their children. The button
// texts stay empty here because render sets them.
BatchBar::BatchBar(QWidget* parent, App& app)
    : QWidget(parent), bar_(new QWidget(this)), count_(ui::wrapped_label(bar_, "batch-count")),
      clear_(ui::secondary_button(bar_, "batch-clear", {})), trash_(ui::primary_button(bar_, "batch-trash", {})),
      how_(ui::wrapped_label(bar_, "batch-how")), receipt_(new QWidget(this)), summary_(ui::wrapped_label(receipt_, "batch-summary")),
      dismiss_(new ui::ClickLabel(receipt_, "batch-receipt-dismiss")), failures_(new QVBoxLayout()),
      retry_(ui::secondary_button(receipt_, "batch-retry", {})) {
  // The click handlers hold this guarded pointer rather than a reference: it turns null when the
  // App is destroyed, and a late click then does nothing.
  QPointer<App> owner(&app);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  bar_->setObjectName("batch-bar");
  bar_->setAttribute(Qt::WA_StyledBackground);
  auto* line = new QHBoxLayout(bar_);
  line->setContentsMargins(14, 8, 14, 8);
  line->setSpacing(10);
  line->addWidget(count_);
  // With the row's only non-zero stretch factor, the hint takes the spare width while it is
  // visible.
  line->addWidget(how_, 1);
  // Keeps the buttons at the right end while the hint is hidden.
  line->addStretch(0);
  line->addWidget(clear_);
  line->addWidget(trash_);
  connect(clear_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().clear_selection();
  });
  connect(trash_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().move_selection_to_trash();
  });
  column->addWidget(bar_);

  receipt_->setObjectName("batch-receipt");
  receipt_->setAttribute(Qt::WA_StyledBackground);
  auto* box = new QVBoxLayout(receipt_);
  box->setContentsMargins(14, 10, 14, 10);
  box->setSpacing(6);
  auto* top = new QHBoxLayout();
  top->addWidget(summary_, 1);
  dismiss_->setText(QStringLiteral("✕"));
  dismiss_->setCursor(Qt::PointingHandCursor);
  dismiss_->on_click([owner] {
    if (owner) owner->library().dismiss_batch_receipt();
  });
  top->addWidget(dismiss_, 0, Qt::AlignTop);
  box->addLayout(top);
  failures_->setSpacing(3);
  box->addLayout(failures_);
  box->addWidget(retry_, 0, Qt::AlignLeft);
  connect(retry_, &QPushButton::clicked, this, [owner] {
    if (owner) owner->library().retry_failed_batch();
  });
  column->addWidget(receipt_);
}

// Bar and receipt are shown independently. If three projects are selected and one fails, the bar
// counts 1 and the receipt has one failure row; if all three move, the bar disappears and the
// receipt stays.
void BatchBar::render(const App& app) {
  const LibraryState& lib = app.library().state();
  const bool running = lib.batch_running;
  bar_->setVisible(!lib.batch_selected.empty());
  count_->setText(running ? ui::trq("batch.running")
                          : ui::qs(i18n::trf("batch.selected", {{"n", std::to_string(lib.batch_selected.size())}})));
  ui::set_role(count_, "batch-count");
  clear_->setText(ui::trq("batch.clear"));
  trash_->setText(ui::trq("batch.to_trash"));
  how_->setVisible(!running && !lib.batch_receipt);
  how_->setText(ui::trq("batch.how"));
  ui::set_role(how_, "batch-how");

  receipt_->setVisible(lib.batch_receipt.has_value());
  // Everything below dereferences the receipt. Old failure rows may remain in the layout, hidden
  // along with receipt_.
  if (!lib.batch_receipt) return;
  const std::vector<BatchOutcome>& outcomes = lib.batch_receipt->outcomes;
  summary_->setText(ui::qs(library::batch_summary(outcomes)));
  ui::set_role(summary_, "batch-summary");
  ui::set_role(dismiss_, "batch-dismiss");
  ui::DrawnFrom from{{i18n::EN.load(), app.library().revision()}, {}};
  if (from != failures_drawn_) {
    failures_drawn_ = std::move(from);
    // takeAt hands over the layout item but leaves its widget a child of receipt_, so both need
    // deleting, the widget first because it is reached through the item.
    while (QLayoutItem* item = failures_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const BatchOutcome& o : outcomes) {
      if (!o.error) continue;
      auto* failed = ui::wrapped_label(receipt_, "batch-failed");
      failed->setText(ui::qs(i18n::trf("batch.one_failed", {{"name", o.title}, {"why", *o.error}})));
      ui::set_role(failed, "batch-failed");
      failures_->addWidget(failed);
    }
  }
  const bool any_failed = std::any_of(outcomes.begin(), outcomes.end(), [](const BatchOutcome& o) { return o.error.has_value(); });
  retry_->setVisible(any_failed);
  retry_->setEnabled(!running);
  retry_->setText(ui::trq("batch.retry"));
}

}  // namespace tessomar_desktop
