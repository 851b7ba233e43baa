/*
 * Gives plain widgets the behaviour of buttons and tells which modal area owns a window's
 * keyboard. An event filter on the element leads clicks and keys to one handler, and wiring again
 * swaps that handler instead of adding a second filter. Modal areas register in a process-wide
 * list that shown_modal searches, while first_tab_stop walks Qt's focus chain.
 */
#include "desktop/components/keyboard.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <memory>
#include <vector>

namespace tessomar_desktop::ui {

namespace {

// The element is this filter's QObject parent, so the filter is destroyed with it and needs no
// other owner.
class ClickOrPress : public QObject {
  Q_OBJECT
 public:
  ClickOrPress(QWidget* element, Handler handler)
      : QObject(element), handler_(std::make_shared<Handler>(std::move(handler))) {
    setObjectName("tsm-click-or-press");
    element->installEventFilter(this);
  }
  void replace(Handler handler) { *handler_ = std::move(handler); }

 protected:
  // Mouse events return false even when they run the handler, so the widget still handles them
  // itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* element = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        return false;
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click needs the left button pressed and released here, with the release inside the
        // element; dragging off cancels it. Pressing another button while the left is held also
        // cancels, since each press overwrites pressed_.
        const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                           element->rect().contains(mouse->position().toPoint());
        pressed_ = false;
        if (click) run();
        return false;
      }
      case QEvent::KeyPress: {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
        run();
        event->accept();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  void run() {
    // The handler may rewire this element; run the one that was current at the event.
    std::shared_ptr<Handler> keep = handler_;
    if (*keep) (*keep)();
  }

  std::shared_ptr<Handler> handler_;
  bool pressed_ = false;
};

}  // namespace

void on_click_or_key(QWidget* element, Handler handler) {
  // Only direct children are searched: a wired button nested deeper has its own filter, and its
  // handler must not be replaced here.
  if (auto* existing = element->findChild<ClickOrPress*>("tsm-click-or-press", Qt::FindDirectChildrenOnly)) {
    existing->replace(std::move(handler));
    return;
  }
  new ClickOrPress(element, std::move(handler));
}

void set_tab_stop(QWidget* element, bool tab_stop, FocusFrom from) {
  const bool by_click = from == FocusFrom::tab_and_click;
  Qt::FocusPolicy policy = tab_stop ? (by_click ? Qt::StrongFocus : Qt::TabFocus) : (by_click ? Qt::ClickFocus : Qt::NoFocus);
  if (element->focusPolicy() != policy) element->setFocusPolicy(policy);
}

namespace {

constexpr const char* kModalProperty = "tsm_modal";

// Every modal area made, in the order they were made: the key dispatcher asks on every key press,
// so it looks at these rather than at every widget of the window.
std::vector<QPointer<QWidget>>& modal_areas() {
  static std::vector<QPointer<QWidget>> areas;
  return areas;
}

}  // namespace

void mark_modal(QWidget* area) {
  // Marked by the surface itself and by the one place that decides every surface's keyboard.
  if (area->property(kModalProperty).toBool()) return;
  area->setProperty(kModalProperty, true);
  std::vector<QPointer<QWidget>>& areas = modal_areas();
  // The list doesn't own its areas. A destroyed one leaves a null QPointer, dropped when the next
  // area is marked.
  std::erase_if(areas, [](const QPointer<QWidget>& w) { return w.isNull(); });
  areas.emplace_back(area);
}

// With A made before B and both shown, focus inside A gives A, while a null focus or one outside
// both gives B.
QWidget* shown_modal(QWidget* window, const QWidget* focused) {
  QWidget* last = nullptr;
  for (const QPointer<QWidget>& w : modal_areas()) {
    if (w.isNull() || w->window() != window || !w->isVisible()) continue;
    if (focused != nullptr && w->isAncestorOf(focused)) return w;
    last = w;
  }
  return last;
}

QWidget* first_tab_stop(QWidget* area) {
  // The focus chain is a ring through the whole window, so the walk ends on coming back to area
  // and must skip widgets outside it. A widget with a focus proxy is passed over because it hands
  // its focus to another.
  for (QWidget* w = area->nextInFocusChain(); w != nullptr && w != area; w = w->nextInFocusChain()) {
    if (area->isAncestorOf(w) && w->isVisible() && w->isEnabled() && w->focusProxy() == nullptr &&
        (w->focusPolicy() & Qt::TabFocus) != 0) {
      return w;
    }
  }
  return nullptr;
}

void keyboard_button(QWidget* element, const QString& accessible_label, bool tab_stop, Handler handler,
                     FocusFrom from) {
  set_tab_stop(element, tab_stop, from);
  if (element->accessibleName() != accessible_label) element->setAccessibleName(accessible_label);
  element->setProperty("tsm_keyboard_button", true);
  on_click_or_key(element, std::move(handler));
}

bool is_menu_key(const QKeyEvent& event) {
  // The keypad flag says where a key sits, not that a modifier is held, so it is masked out before
  // the exact comparison.
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  return (event.key() == Qt::Key_Menu && held == Qt::NoModifier) ||
         (event.key() == Qt::Key_F10 && held == Qt::ShiftModifier);
}

}  // namespace tessomar_desktop::ui

#include "keyboard.moc"
