#include "desktop/app/app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

#include "desktop/i18n/i18n.h"

namespace tessomar_desktop {

namespace {

// The tasks of one render pass, posted at the low priority of the window's paint requests and
// after them, so the paint of what the pass drew comes first.
struct AfterDraw : QEvent {
  static QEvent::Type kind() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  explicit AfterDraw(std::vector<std::function<void()>> waiting) : QEvent(kind()), tasks(std::move(waiting)) {}
  std::vector<std::function<void()>> tasks;
};

}  // namespace

void App::notify() {
  if (pass_requested_) return;
  pass_requested_ = true;
  QTimer::singleShot(0, this, [this] {
    pass_requested_ = false;
    emit render_requested();
    if (!after_draw_.empty()) {
      QCoreApplication::postEvent(this, new AfterDraw(std::exchange(after_draw_, {})), Qt::LowEventPriority);
    }
  });
}

void Feature::changed() {
  ++revision_;
  app_.notify();
}

void App::after_next_draw(std::function<void()> task) {
  after_draw_.push_back(std::move(task));
  notify();
}

bool App::event(QEvent* event) {
  if (event->type() != AfterDraw::kind()) return QObject::event(event);
  for (std::function<void()>& task : static_cast<AfterDraw*>(event)->tasks) task();
  return true;
}

void App::after_editor_edit() { tell(&Feature::after_editor_edit); }

bool App::save_editor() { return !save_editor_ || save_editor_(); }

std::optional<std::string> App::pref(std::string_view key) const {
  return pref_reader_ ? pref_reader_(key) : std::nullopt;
}


}  // namespace tessomar_desktop
