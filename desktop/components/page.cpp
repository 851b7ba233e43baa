#include "desktop/components/page.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/components/click_label.h"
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
  auto* outer = new QWidget;
  outer->setObjectName(QString(id) + "-page");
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

void PageFrame::render(const Palette& pal) {
  set_style(this, QString("QScrollArea#%1, QWidget#%1-page { background: %2; color: %3; }")
                      .arg(objectName(), css(pal.bg), css(pal.ink)));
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
}

void PageHeader::render(const Palette& pal, const QString& title, const QString& subtitle) {
  if (title_->text() != title) title_->setText(title);
  if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
  // An empty subtitle keeps its line.
  subtitle_->setMinimumHeight(subtitle_->fontMetrics().height());
  set_style(title_, QString("QLabel { font-family: \"%1\"; font-size: 22px; font-weight: 700; color: %2; }")
                        .arg(bold_display_family(), css(pal.ink)));
  set_style(subtitle_, QString("QLabel { font-size: 13px; color: %1; }").arg(css(pal.ink_soft)));
}

}  // namespace tessomar_desktop::ui
