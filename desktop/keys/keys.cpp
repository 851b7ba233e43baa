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

namespace {

// The key context a feature's key of `scope` is bound in: empty for the whole window; none for a
// scope no feature's key can take (the outline's and the menus' keys are their views' own, a text
// input's are the input table's, the system's is the desktop's hotkey).
std::optional<std::string_view> feature_context(KeyScope scope) {
  switch (scope) {
    case KeyScope::global: return std::string_view();
    case KeyScope::studio: return kStudioContext;
    case KeyScope::tree: return kTreeContext;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<KeyRefusal> Keys::refusal(const KeyRow& row) const {
  using K = KeyRefusal::Kind;
  const std::string name(row.action);
  if (name.empty()) return KeyRefusal{K::no_action, "a key row names no action"};
  const std::string full = "tessomar::" + name;
  const auto registered = tessomar::registered_actions();
  if (std::any_of(registered.begin(), registered.end(), [&](const auto& info) { return info.name == full; }) ||
      std::any_of(added_.begin(), added_.end(), [&](const Added& a) { return a.row.action == row.action; })) {
    return KeyRefusal{K::registered, "the action " + full + " is registered already"};
  }
  const std::optional<QKeyCombination> chord = parse_keystroke(row.keystroke);
  if (!chord) return KeyRefusal{K::unparsed, "the keystroke " + std::string(row.keystroke) + " of " + full + " does not parse"};
  if (!feature_context(row.scope)) return KeyRefusal{K::scope, "no feature's key can take the scope of " + full};
  for (const KeyRow& bound : rows()) {
    if (parse_keystroke(bound.keystroke) != chord) continue;
    if (bound.scope == row.scope) {
      return KeyRefusal{K::bound, "the chord " + chord_text(row.keystroke) + " of " + full +
                                      " is bound in its scope already (" + std::string(bound.legend) + ")"};
    }
    // A window-wide key and a narrower one on one chord: the narrower would hide the other where
    // it works. Only a text input's own caret keys keep their chords over the window's, as the
    // tables have them.
    if ((bound.scope == KeyScope::global || row.scope == KeyScope::global) && bound.scope != KeyScope::input) {
      return KeyRefusal{K::hides, "the chord " + chord_text(row.keystroke) + " of " + full +
                                      " hides a key of another scope (" + std::string(bound.legend) + ")"};
    }
  }
  return std::nullopt;
}

void Keys::add(KeyRow row, Handler handler) {
  if (const std::optional<KeyRefusal> refused = refusal(row)) qFatal("key refused: %s", refused->why.c_str());
  const std::string context(*feature_context(row.scope));
  added_bindings_.push_back({*parse_keystroke(row.keystroke), context, FeatureAction{std::string(row.action)}, context});
  added_.push_back({row, std::move(handler)});
}

void Keys::run(const FeatureAction& action) {
  const auto found = std::find_if(added_.begin(), added_.end(), [&](const Added& a) { return a.row.action == action.name; });
  if (found == added_.end() || !found->handler) return;
  if (found->row.scope != KeyScope::global && !studio_shown()) return;
  found->handler();
}

std::vector<KeyRow> Keys::rows() const {
  std::vector<KeyRow> out;
  for (std::span<const KeyRow> table : all_tables()) out.insert(out.end(), table.begin(), table.end());
  for (const Added& a : added_) out.push_back(a.row);
  return out;
}

std::optional<std::string> Keys::chord_for_legend(std::string_view legend) const {
  if (std::optional<std::string> chord = keys::chord_for_legend(legend)) return chord;
  for (const Added& a : added_) {
    if (a.row.legend == legend) return chord_text(a.row.keystroke);
  }
  return std::nullopt;
}

std::optional<std::string> Keys::chord_for_node_action(NodeAction action) const {
  if (std::optional<std::string> chord = keys::chord_for_node_action(action)) return chord;
  for (const Added& a : added_) {
    if (a.row.node_action == static_cast<std::uint8_t>(action)) return chord_text(a.row.keystroke);
  }
  return std::nullopt;
}

void Keys::listen(Listener listener) { listeners_.push_back(std::move(listener)); }

bool Keys::offer(const QKeyEvent& event, const std::vector<std::string>& path) {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [&](const Listener& listener) { return listener(event, path); });
}

KeyFocus Keys::focus() const {
  QWidget* focused = QApplication::focusWidget();
  const std::vector<std::string> path = key_path_of(focused);
  return {std::find(path.begin(), path.end(), kTreeContext) != path.end(),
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
  dispatcher.set_added(
      [keys] {
        Keys* k = keys();
        return k != nullptr ? k->added_bindings() : std::span<const KeyBinding>();
      },
      [keys](const FeatureAction& action) {
        if (Keys* k = keys()) k->run(action);
      });
  dispatcher.set_listener([keys](const QKeyEvent& event, const std::vector<std::string>& path) {
    Keys* k = keys();
    return k != nullptr && k->offer(event, path);
  });
}

}  // namespace tessomar_desktop::keys
