#include "desktop/views/root_view.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "desktop/app.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

RootView::RootView(QWidget* parent)
    : QWidget(parent), shell_(new QWidget(this)), brand_(new QLabel(shell_)), overlays_(new QWidget(this)) {
  setObjectName("root");
  shell_->setObjectName("shell");
  brand_->setObjectName("brand");
  brand_->setTextFormat(Qt::PlainText);
  brand_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(shell_);
  layout->addWidget(brand_);
  overlays_->setObjectName("overlays");
  // The overlay layer covers the window but lets input through where no overlay is shown.
  overlays_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RootView::render(App& /*app*/) {
  std::string_view title = i18n::tr("brand.title");
  brand_->setText(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  overlays_->raise();
}

void RootView::resizeEvent(QResizeEvent* event) {
  shell_->setGeometry(rect());
  overlays_->setGeometry(rect());
  QWidget::resizeEvent(event);
}

}  // namespace tessomar_desktop
