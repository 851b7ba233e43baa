/*
 * Makes a clickable ✕ and sets it at the end of a wrapping line of text. DismissibleNotice gets
 * its icon from close_icon and fixes the icon's tone in its constructor, while render sets the
 * text and its ink. A click only runs the handler given at construction, so putting the notice
 * away is up to that handler.
 */
#include "desktop/components/notice.h"

#include <QHBoxLayout>

#include "desktop/components/role.h"
#include "desktop/components/tooltip.h"

namespace tessomar_desktop::ui {

ClickLabel* close_icon(QWidget* parent, const char* id, std::function<void()> handler) {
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

void style_close_icon(ClickLabel* icon, CloseTone tone) {
  set_role(icon, tone == CloseTone::inverse ? "kit-close-inverse" : "kit-close");
}

DismissibleNotice::DismissibleNotice(QWidget* parent, const char* icon_id, std::function<void()> on_dismiss)
    : QWidget(parent), text_(new QLabel(this)), icon_(close_icon(this, icon_id, std::move(on_dismiss))) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->setAlignment(Qt::AlignTop);
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  // Ignoring the width hint lets a long text wrap in the room it gets instead of pushing the
  // parent wider.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(text_, 1, Qt::AlignTop);
  row->addWidget(icon_, 0, Qt::AlignTop);
  style_close_icon(icon_, CloseTone::muted);
}

void DismissibleNotice::render(const QString& text, NoticeTone tone) {
  if (text_->text() != text) text_->setText(text);
  // Any tone other than plain or muted takes the warning look.
  set_role(text_, tone == NoticeTone::plain   ? "kit-notice-plain"
                  : tone == NoticeTone::muted ? "kit-notice-muted"
                                              : "kit-notice-warning");
}

}  // namespace tessomar_desktop::ui
