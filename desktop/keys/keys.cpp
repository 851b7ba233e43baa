#include "desktop/keys/keys.h"

#include <QApplication>
#include <QTimer>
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
  if (!reach_of(action).empty() && !studio_shown()) return;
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

namespace {

// The window system's time of a key press (the X server's, in milliseconds); none for an event
// made without one, and for input method text, which carries none.
std::optional<std::uint32_t> event_time(const QEvent& event) {
  if (event.type() != QEvent::KeyPress) return std::nullopt;
  const auto stamp = static_cast<const QKeyEvent&>(event).timestamp();
  if (stamp == 0) return std::nullopt;
  return static_cast<std::uint32_t>(stamp);
}

// Whether `time` came before `since`; the server's 32-bit clock wraps about every 49 days. Without
// both times nothing is known to have come before.
bool came_before(std::optional<std::uint32_t> time, std::optional<std::uint32_t> since) {
  return time && since && static_cast<std::int32_t>(*time - *since) < 0;
}

}  // namespace

void Keys::press_opens(std::optional<std::uint32_t> time, std::function<bool()> open) {
  if (!time && !holding_keys()) {
    // Nothing to order it by: the keys from now on are its window's.
    waiting_ = open();
    waiting_since_.reset();
    return;
  }
  held_.emplace_back(Press{time, std::move(open)});
  // Keys typed before the press may still wait in this turn's events: the press runs after them.
  if (!waiting_) QTimer::singleShot(0, &app(), [this] { next_press(); });
}

void Keys::next_press() {
  while (!waiting_ && !held_.empty()) {
    if (std::holds_alternative<HeldKey>(held_.front())) {
      deliver_to_their_windows();
      continue;
    }
    Press press = std::move(std::get<Press>(held_.front()));
    held_.pop_front();
    waiting_ = true;
    waiting_since_ = press.time;
    if (!press.open()) {
      waiting_ = false;
      waiting_since_.reset();
    }
  }
}

void Keys::deliver_to_their_windows() {
  while (!held_.empty() && std::holds_alternative<HeldKey>(held_.front())) {
    HeldKey key = std::move(std::get<HeldKey>(held_.front()));
    held_.pop_front();
    if (key.meant_for.isNull()) continue;
    handing_ = true;
    QApplication::sendEvent(key.meant_for, key.event.get());
    handing_ = false;
  }
}

void Keys::hand_held_keys_to(QWidget* input) {
  waiting_ = false;
  hand_to_ = input;
  hand_since_ = waiting_since_;
  waiting_since_.reset();
  hand_window_was_active_ = false;
  const std::uint64_t drops = drops_;
  while (!held_.empty()) {
    if (std::holds_alternative<Press>(held_.front())) {
      // The keys after the press are for what it opens: they stay held for that.
      next_press();
      return;
    }
    HeldKey key = std::move(std::get<HeldKey>(held_.front()));
    held_.pop_front();
    handing_ = true;
    QApplication::sendEvent(input, key.event.get());
    handing_ = false;
    // Handing over a key can close the window (Escape): the rest of its keys went with it.
    if (drops != drops_) return;
  }
}

void Keys::drop_held_keys() {
  ++drops_;
  while (!held_.empty() && std::holds_alternative<HeldKey>(held_.front())) held_.pop_front();
  waiting_ = false;
  waiting_since_.reset();
  hand_to_.clear();
  if (!held_.empty()) QTimer::singleShot(0, &app(), [this] { next_press(); });
}

bool Keys::claimed_by_handed_input(QWidget* receiver, const QEvent& event) {
  if (hand_to_.isNull()) return false;
  if (!hand_to_->isVisible() || !hand_to_->isEnabled()) {
    hand_to_.clear();
    return false;
  }
  QWidget* own = hand_to_->window();
  if (own->isActiveWindow()) {
    hand_window_was_active_ = true;
  } else if (hand_window_was_active_) {
    // The author took the focus elsewhere after the window had it: the keys follow them.
    hand_to_.clear();
    return false;
  }
  if (receiver->window() == own || came_before(event_time(event), hand_since_)) return false;
  const std::unique_ptr<QEvent> copy(event.clone());
  QApplication::sendEvent(hand_to_, copy.get());
  return true;
}

bool Keys::take_for_hand_over(QWidget* receiver, const QEvent& event) {
  if (handing_) return false;
  // A click shows where the author now means to type: keys no longer follow the handed-over input.
  if (event.type() == QEvent::MouseButtonPress) {
    if (!holding_keys()) hand_to_.clear();
    return false;
  }
  if (!holding_keys()) return claimed_by_handed_input(receiver, event);
  const std::optional<std::uint32_t> time = event_time(event);
  std::optional<std::uint32_t> first_press = waiting_since_;
  if (!waiting_ && !held_.empty()) {
    if (const auto* press = std::get_if<Press>(&held_.front())) first_press = press->time;
  }
  // Typed before every press still to be carried out: meant where the system sent it.
  if (came_before(time, first_press)) return claimed_by_handed_input(receiver, event);
  auto at = held_.end();
  if (time) {
    at = std::find_if(held_.begin(), held_.end(), [&](const auto& item) {
      const auto* press = std::get_if<Press>(&item);
      return press != nullptr && came_before(time, press->time);
    });
  }
  held_.insert(at, HeldKey{std::unique_ptr<QEvent>(event.clone()), time, receiver});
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
