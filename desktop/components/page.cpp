#include "desktop/components/page.h"

#include <QFont>
#include <QFontDatabase>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/components/role.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::ui {

QString display_family() { return theme::display_family(i18n::EN.load()); }

QString bold_display_family() {
  const QString asked = display_family();
  QStringList candidates{asked};
  candidates << QFont::substitutes(asked);
  for (const QString& family : candidates) {
    if (!QFontDatabase::hasFamily(family)) continue;
    for (const QString& style : QFontDatabase::styles(family)) {
      if (QFontDatabase::weight(family, style) >= QFont::DemiBold) return family;
    }
  }
  // No face of the display family has a bold cut, so the toolkit would draw it regular: a serif
  // with one keeps the heading bold in both languages.
  return QStringLiteral("Noto Serif CJK SC");
}

PageFrame::PageFrame(QWidget* parent, const char* id, int max_width, int gap) : QScrollArea(parent), body_(new QWidget) {
  setObjectName(id);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll area is a Tab stop by default, one that shows nothing when it has the focus; the
  // page's own controls are the stops. A click still lets the keys scroll it.
  setFocusPolicy(Qt::ClickFocus);
  set_role(this, "kit-page");
  auto* outer = new QWidget;
  outer->setObjectName(QString(id) + "-page");
  set_role(outer, "kit-page-inner");
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 0, 0, 0);
  body_->setObjectName(QString(id) + "-body");
  body_->setMaximumWidth(max_width);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(40, 36, 40, 36);
  column->setSpacing(gap);
  column->setAlignment(Qt::AlignTop);
  // The body takes the width up to its maximum inside a lane as wide as the widest page's column,
  // centred; a narrower body keeps to the lane's left, so every page's heading starts at one x.
  body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* lane = new QWidget(outer);
  lane->setObjectName(QString(id) + "-lane");
  lane->setMaximumWidth(std::max(max_width, kWidestPageColumn));
  lane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* along = new QHBoxLayout(lane);
  along->setContentsMargins(0, 0, 0, 0);
  along->setSpacing(0);
  along->addWidget(body_, 1000, Qt::AlignTop);
  along->addStretch(1);
  centre->addStretch(1);
  centre->addWidget(lane, 1000, Qt::AlignTop);
  centre->addStretch(1);
  setWidget(outer);
}

bool PageFrame::viewportEvent(QEvent* event) {
  // Whenever the view is laid out anew: what the shown bar takes from the view's width (its width
  // without the overlap given back) is given back, under the bar; nothing while the bar is not
  // wanted, also while the page itself is hidden.
  if (event->type() == QEvent::Resize) {
    const int taken =
        verticalScrollBar()->isVisibleTo(this) ? contentsRect().width() - (viewport()->width() - bar_overlap_) : 0;
    if (taken >= 0 && taken != bar_overlap_) {
      bar_overlap_ = taken;
      setViewportMargins(0, 0, -taken, 0);
    }
  }
  return QScrollArea::viewportEvent(event);
}

PageHeader::PageHeader(QWidget* parent) : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (QLabel* l : {title_, subtitle_}) {
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    column->addWidget(l);
  }
  set_role(title_, "kit-page-title");
}

void set_title_face(QLabel* title, int px) {
  title->ensurePolished();
  QFont face = title->font();
  face.setFamily(bold_display_family());
  face.setPixelSize(px);
  face.setWeight(QFont::Bold);
  if (title->font() != face) title->setFont(face);
}

void PageHeader::render(const QString& title, const QString& subtitle) {
  if (title_->text() != title) title_->setText(title);
  if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
  // The heading's face follows the interface language and the fonts installed, which the theme's
  // sheet cannot know; its colour comes from the sheet.
  title_->ensurePolished();
  QFont face = title_->font();
  face.setFamily(bold_display_family());
  face.setPixelSize(22);
  face.setWeight(QFont::Bold);
  if (title_->font() != face) title_->setFont(face);
  // An empty subtitle keeps its line.
  subtitle_->setMinimumHeight(subtitle_->fontMetrics().height());
  set_role(subtitle_, "kit-page-subtitle");
  subtitle_->ensurePolished();
}

}  // namespace tessomar_desktop::ui
