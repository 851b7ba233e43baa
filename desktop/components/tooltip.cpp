/*
 * Gives a widget a tooltip whose text is computed when it opens. The state sits in an event filter
 * that is a child of the widget, so it is destroyed with it and is found again by its object name.
 * Setting a second tooltip therefore changes the existing filter instead of stacking another.
 */
#include "desktop/components/tooltip.h"

#include <QHelpEvent>
#include <QToolTip>

#include "desktop/components/text.h"

namespace tessomar_desktop::ui {

namespace {

class TooltipHook : public QObject {
  Q_OBJECT
 public:
  TooltipHook(QWidget* w, std::function<QString()> text, TooltipAt at)
      : QObject(w), text_(std::move(text)), at_(at) {
    setObjectName("tsm-tooltip");
    w->installEventFilter(this);
  }
  void replace(std::function<QString()> text, TooltipAt at) {
    text_ = std::move(text);
    at_ = at;
  }
  QString text() const { return text_ ? text_() : QString(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Other events pass on. A tooltip event ends here even when the text is empty, which also
    // closes a tooltip still showing.
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    QString shown = text();
    if (shown.isEmpty()) {
      QToolTip::hideText();
    } else if (at_ == TooltipAt::beside) {
      auto* w = static_cast<QWidget*>(watched);
      // The toolkit puts a tooltip a little below and right of the point it is given; from the
      // element's top right corner that clears the element.
      QToolTip::showText(w->mapToGlobal(QPoint(w->width() + 4, 0)),
                         as_one_line_markup(shown), w);
    } else {
      QToolTip::showText(help->globalPos(), as_plain_markup(shown), static_cast<QWidget*>(watched));
    }
    return true;
  }

 private:
  std::function<QString()> text_;
  TooltipAt at_;
};

}  // namespace

void text_tooltip(QWidget* w, std::function<QString()> text, TooltipAt at) {
  // Direct children only: a deeper search could return the hook of a nested widget and change that
  // one's text.
  if (auto* hook = w->findChild<TooltipHook*>("tsm-tooltip", Qt::FindDirectChildrenOnly)) {
    hook->replace(std::move(text), at);
    return;
  }
  new TooltipHook(w, std::move(text), at);
}

void text_tooltip(QWidget* w, std::string_view key) {
  // The lambda keeps the view, not a copy, so the characters behind key must outlive the hook.
  text_tooltip(w, [key] { return trq(key); });
}

QString tooltip_text_of(const QWidget* w) {
  auto* hook = w->findChild<TooltipHook*>("tsm-tooltip", Qt::FindDirectChildrenOnly);
  return hook != nullptr ? hook->text() : QString();
}

}  // namespace tessomar_desktop::ui

#include "tooltip.moc"
