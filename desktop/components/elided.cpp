#include "desktop/components/elided.h"

#include <QEvent>

namespace tessomar_desktop::ui {

ElidedLabel::ElidedLabel(QWidget* parent, const char* id) : QLabel(parent) {
  if (id != nullptr) setObjectName(id);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString& text) {
  if (text == full_ && !this->text().isEmpty()) return;
  full_ = text;
  elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new style sheet can change the font, and with it where the text must be cut.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::elide() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(width(), 1));
  if (shown != text()) setText(shown);
}

}  // namespace tessomar_desktop::ui
