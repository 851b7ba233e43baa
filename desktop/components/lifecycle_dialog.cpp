#include "desktop/components/lifecycle_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/components/colours.h"
#include "desktop/components/keyboard.h"
#include "desktop/components/modal.h"
#include "desktop/components/role.h"
#include "desktop/components/scrim.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

// The dialog's box keeps every press for itself, so a click inside never closes the dialog.
class SolidBox : public QWidget {
 public:
  explicit SolidBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

LifecycleDialog::LifecycleDialog(QWidget* root, const char* scrim_id, const char* box_id, const char* body_id, int width,
                                 std::function<void()> on_scrim)
    : QWidget(root), box_(new SolidBox(this)), heading_(new QLabel(box_)), scroll_(new QScrollArea(box_)),
      body_(new QVBoxLayout()), footer_(new QHBoxLayout()), width_(width) {
  auto* scrim = new ui::Scrim(this, scrim_id, Rgba::hex(0x0f0d0a, 0x66), std::move(on_scrim));
  scrim->setGeometry(rect());
  scrim->lower();
  ui::mark_modal(this);
  box_->setObjectName(box_id);
  box_->setAttribute(Qt::WA_StyledBackground);
  ui::set_role(box_, "dialogs-lifecycle-box");
  ui::large_shadow(box_);
  auto* column = new QVBoxLayout(box_);
  column->setContentsMargins(26, 24, 26, 22);
  column->setSpacing(14);
  heading_->setTextFormat(Qt::PlainText);
  ui::set_role(heading_, "dialogs-lifecycle-heading");
  heading_->setWordWrap(true);
  column->addWidget(heading_);
  // The body scrolls inside the box when the window is too low for it; the area carries the body's
  // name.
  scroll_->setObjectName(body_id);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  ui::scroll_up_and_down_only(scroll_);
  auto* body = new QWidget(scroll_);
  body->setObjectName(QString::fromLatin1(body_id) + "-rows");
  ui::set_role(body, "dialogs-lifecycle-rows");
  body->setLayout(body_);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(10);
  scroll_->setWidget(body);
  ui::set_role(scroll_, "dialogs-lifecycle-body");
  column->addWidget(scroll_, 1);
  // The box follows its body between drawings too: rows a drawing shows settle their size only once
  // the events it posts are handled.
  body->installEventFilter(this);
  footer_->addStretch(1);
  footer_->setSpacing(10);
  column->addLayout(footer_);
  hide();
}

void LifecycleDialog::render_frame(int heading_px) {
  QFont face(i18n::EN ? "Georgia" : "Kaiti SC");
  face.setPixelSize(heading_px);
  face.setWeight(QFont::Bold);
  heading_->setFont(face);
  place_box();
}

void LifecycleDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QWidget* child : findChildren<ui::Scrim*>(QString(), Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
  place_box();
}

bool LifecycleDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest && isVisible()) place_box();
  return QWidget::eventFilter(watched, event);
}

void LifecycleDialog::place_box() {
  const int w = std::min(width_, width());
  // The box's height with the body shown whole: the heading, the body's rows and the buttons.
  auto* column = static_cast<QVBoxLayout*>(box_->layout());
  const QMargins margins = column->contentsMargins();
  const int inner = w - margins.left() - margins.right();
  const int heading = heading_->isHidden() ? 0 : heading_->heightForWidth(inner) + column->spacing();
  // The rows are measured less a scroll bar's room, so a text measured to fit never wraps once more
  // when the bar shows.
  const int rows = ui::contents_height(scroll_->widget(), inner - scroll_->verticalScrollBar()->sizeHint().width());
  const int wanted =
      margins.top() + heading + rows + column->spacing() + footer_->sizeHint().height() + margins.bottom();
  const int h = std::min(height() * 85 / 100, std::max(box_->minimumSizeHint().height(), wanted));
  box_->setGeometry((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
}

ProgressBar::ProgressBar(QWidget* parent, const char* id) : QWidget(parent) {
  setObjectName(id);
  setFixedHeight(6);
}

void ProgressBar::set(double fraction, const Rgba& track, const Rgba& fill) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  track_ = track;
  fill_ = fill;
  update();
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::qcolor(track_));
  p.drawRoundedRect(rect(), 3, 3);
  p.setBrush(ui::qcolor(fill_));
  p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 3, 3);
}

}  // namespace tessomar_desktop
