#include "desktop/components/notice.h"

#include <QHBoxLayout>

#include "desktop/components/tooltip.h"

namespace tessomar_desktop::ui {

ClickLabel* 关掉图标(QWidget* parent, const char* id, std::function<void()> handler) {
  auto* icon = new ClickLabel(parent, id);
  icon->setText("✕");
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(28, 28);
  icon->setCursor(Qt::PointingHandCursor);
  icon->setFocusPolicy(Qt::NoFocus);
  text_tooltip(icon, "toast.dismiss");
  icon->on_click(std::move(handler));
  return icon;
}

void style_close_icon(ClickLabel* icon, const Rgba& glyph, const Rgba& hover) {
  icon->set_style(QString("QLabel { color: %1; border-radius: 6px; background: transparent; }"
                          "QLabel:hover { background: %2; }")
                      .arg(css(glyph), css(hover)));
}

可关提示::可关提示(QWidget* parent, const char* icon_id, std::function<void()> on_dismiss)
    : QWidget(parent), text_(new QLabel(this)), icon_(关掉图标(this, icon_id, std::move(on_dismiss))) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->setAlignment(Qt::AlignTop);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1, Qt::AlignTop);
  row->addWidget(icon_, 0, Qt::AlignTop);
}

void 可关提示::render(const Palette& pal, const QString& text, const Rgba& colour) {
  if (text_->text() != text) text_->setText(text);
  set_style(text_, QString("color: %1;").arg(css(colour)));
  style_close_icon(icon_, pal.ink_soft, pal.tint);
}

}  // namespace tessomar_desktop::ui
