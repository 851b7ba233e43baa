/*
 * Mirrors the app's current toast in a row of child widgets and sends clicks back to the app. The
 * constructor builds the row once, render sets the texts and which controls show, and place sizes
 * the bar from what render left, so place has to run again after a render that changes either.
 * Neither method shows or hides the bar itself.
 */
#include "desktop/views/toast_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "desktop/app/app.h"
#include "desktop/components/glyph.h"
#include "desktop/components/notice.h"
#include "desktop/components/text.h"
#include "desktop/components/tooltip.h"

namespace tessomar_desktop {

namespace {
constexpr int kMaxWidth = 560;
constexpr int kAboveBottom = 28;
}  // namespace

ToastBar::ToastBar(QWidget* parent, App& app)
    : QWidget(parent), message_(new QLabel(this)), copy_failed_(new QLabel(this)), copy_(new ui::ClickLabel(this, "toast-copy")) {
  setObjectName("toast-bar");
  setAttribute(Qt::WA_StyledBackground);
  // The click callbacks hold this guarded pointer, which turns null when the app is destroyed, so
  // a late click does nothing.
  QPointer<App> owner(&app);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 10, 18, 10);
  row->setSpacing(12);
  message_->setObjectName("toast-text");
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setMinimumWidth(0);
  row->addWidget(message_, 1);
  copy_failed_->setObjectName("toast-copy-failed");
  copy_failed_->setTextFormat(Qt::PlainText);
  row->addWidget(copy_failed_, 0);
  copy_->setAlignment(Qt::AlignCenter);
  copy_->setFixedSize(28, 28);
  copy_->setCursor(Qt::PointingHandCursor);
  ui::text_tooltip(copy_, "toast.copy_error");
  copy_->on_click([owner] {
    if (owner) owner->copy_toast();
  });
  row->addWidget(copy_, 0);
  dismiss_ = ui::close_icon(this, "toast-dismiss", [owner] {
    if (owner) owner->dismiss_toast();
  });
  row->addWidget(dismiss_, 0);
  undo_ = new ui::ClickLabel(this, "toast-undo");
  undo_->setCursor(Qt::PointingHandCursor);
  undo_->on_click([owner] {
    if (owner) owner->do_undo();
  });
  row->addWidget(undo_, 0);
}

void ToastBar::render(const App& app, const Palette& pal) {
  message_->setText(ui::qs(app.toast().text.value_or(std::string())));
  copy_failed_->setVisible(app.toast().copy_failed);
  copy_failed_->setText(ui::trq("toast.copy_failed_inline"));
  copy_->setVisible(app.toast().is_error);
  ui::show_copy_glyph(copy_, ui::qcolor(pal.bg), 16);
  dismiss_->setVisible(app.toast().is_error);
  ui::style_close_icon(dismiss_, ui::CloseTone::inverse);
  undo_->setVisible(app.toast().undo_offer != nullptr);
  undo_->setText(ui::trq("action.undo"));
}

void ToastBar::place(const QRect& area) {
  // Style sheet fonts apply on polishing; measuring earlier could use the wrong font.
  ensurePolished();
  message_->ensurePolished();
  // As wide as the message on one line with the visible controls, within 560 px and the window.
  auto* row = static_cast<QHBoxLayout*>(layout());
  // 18 + 18 repeats the row's left and right margins and must change with them.
  int natural = message_->fontMetrics().horizontalAdvance(message_->text()) + 18 + 18;
  for (QWidget* control : {static_cast<QWidget*>(copy_failed_), static_cast<QWidget*>(copy_),
                           static_cast<QWidget*>(dismiss_), static_cast<QWidget*>(undo_)}) {
    // isHidden rather than isVisible, which is false for every child while the bar itself is
    // hidden.
    if (!control->isHidden()) natural += control->sizeHint().width() + row->spacing();
  }
  // A 200 px message with a 40 px undo gives 200 + 36 + 40 + 12 + 2 = 290; the floor of 1 covers
  // an empty area.
  const int w = std::max(1, std::min({kMaxWidth, natural + 2, area.width()}));
  const int h = row->hasHeightForWidth() ? row->totalHeightForWidth(w) : sizeHint().height();
  // QRect::bottom() is y + height - 1, hence the + 1: in an area 800 high from y 0, a 40 px bar
  // starts at 732 and ends 28 above the edge.
  setGeometry(area.x() + (area.width() - w) / 2, area.bottom() + 1 - kAboveBottom - h, w, h);
}

}  // namespace tessomar_desktop
