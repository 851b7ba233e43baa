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

void install(KeyDispatcher& dispatcher, std::function<Keys*()> keys) {
  std::vector<KeyBinding> bindings = input_bindings();
  std::vector<KeyBinding> global = global_bindings();
  bindings.insert(bindings.end(), global.begin(), global.end());
  dispatcher.bind(std::move(bindings));
  dispatcher.set_handler([keys](tessomar::Action action) {
    if (Keys* k = keys()) k->run(action);
  });
  dispatcher.set_listener([keys](const QKeyEvent& event, const std::vector<std::string>& path) {
    Keys* k = keys();
    return k != nullptr && k->offer(event, path);
  });
}

}  // namespace tessomar_desktop::keys
