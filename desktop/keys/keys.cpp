#include "desktop/keys/keys.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

#include "desktop/app/app.h"

namespace tessomar_desktop::keys {

Keys::Keys(App& app) : Feature(app) {
  on(tessomar::Action::FocusPrev, [] { move_keyboard_focus(false); });
  on(tessomar::Action::FocusNext, [] { move_keyboard_focus(true); });
}

void Keys::on(tessomar::Action action, Handler handler) { handlers_[action] = std::move(handler); }

void Keys::run(tessomar::Action action) {
  const auto found = handlers_.find(action);
  if (found == handlers_.end() || !found->second) return;
  if (!reach_of(action).empty() && !(studio_shown && studio_shown())) return;
  found->second();
}

void Keys::listen(Listener listener) { listeners_.push_back(std::move(listener)); }

bool Keys::offer(const QKeyEvent& event, const std::vector<std::string>& path) {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const Listener& listener) { return listener(event, path); });
}

KeyFocus Keys::focus() const {
  QWidget* focused = QApplication::focusWidget();
  const std::vector<std::string> path = key_path_of(focused);
  return {std::find(path.begin(), path.end(), "Tree") != path.end(),
          focused != nullptr && focused == app().editor()->editor_widget()};
}

void Keys::hold_keys() {
  holding_ = true;
  hand_to_.clear();
}

void Keys::hold_step(std::function<void()> step) { held_.emplace_back(std::move(step)); }

void Keys::hand_held_keys_to(QWidget* input) {
  while (!held_.empty()) {
    auto next = std::move(held_.front());
    held_.pop_front();
    if (auto* step = std::get_if<std::function<void()>>(&next)) {
      // The keys after the step are for what it opens: they stay held for that.
      (*step)();
      return;
    }
    handing_ = true;
    QApplication::sendEvent(input, std::get<std::unique_ptr<QEvent>>(next).get());
    handing_ = false;
    // Handing over a key can close the window (Escape): the rest is dropped with it.
    if (!holding_) return;
  }
  holding_ = false;
  hand_to_ = input;
}

void Keys::drop_held_keys() {
  held_.clear();
  holding_ = false;
  hand_to_.clear();
}

bool Keys::take_for_hand_over(QWidget* receiver, const QEvent& event) {
  if (handing_) return false;
  // A click shows where the author now means to type: keys no longer follow the handed-over input.
  if (event.type() == QEvent::MouseButtonPress) {
    if (!holding_) hand_to_.clear();
    return false;
  }
  if (holding_) {
    held_.emplace_back(std::unique_ptr<QEvent>(event.clone()));
    return true;
  }
  if (hand_to_.isNull()) return false;
  if (hand_to_->window()->isActiveWindow() || !hand_to_->isVisible() || !hand_to_->isEnabled()) {
    hand_to_.clear();
    return false;
  }
  if (receiver->window() == hand_to_->window()) return false;
  const std::unique_ptr<QEvent> copy(event.clone());
  QApplication::sendEvent(hand_to_, copy.get());
  return true;
}

void install(KeyDispatcher& dispatcher, std::function<Keys*()> keys) {
  std::vector<KeyBinding> bindings = input_bindings();
  std::vector<KeyBinding> global = global_bindings();
  bindings.insert(bindings.end(), global.begin(), global.end());
  dispatcher.bind(std::move(bindings));
  dispatcher.set_handler([keys](tessomar::Action action) {
    if (Keys* k = keys()) k->run(action);
  });
  dispatcher.set_hand_over([keys](QWidget* receiver, const QEvent& event) {
    Keys* k = keys();
    return k != nullptr && k->take_for_hand_over(receiver, event);
  });
  dispatcher.set_listener([keys](const QKeyEvent& event, const std::vector<std::string>& path) {
    Keys* k = keys();
    return k != nullptr && k->offer(event, path);
  });
}

}  // namespace tessomar_desktop::keys
