#include "desktop/app/app.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

#include "desktop/i18n/i18n.h"
#include "desktop/save/stats.h"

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

void App::after_next_draw(std::function<void()> task) {
  after_draw_.push_back(std::move(task));
  notify();
}

bool App::event(QEvent* event) {
  if (event->type() != AfterDraw::kind()) return QObject::event(event);
  for (std::function<void()>& task : static_cast<AfterDraw*>(event)->tasks) task();
  return true;
}

void App::on_chat_search_changed(const std::string& text) {
  chat.history_query = text;
  chat.search_dirty = true;
}

std::optional<std::uint64_t> App::cmdk_enabled_idx() const { return std::nullopt; }

void App::chat_ask(const std::string& /*question*/) {}

void App::stop_all_collab_sessions() {}

void App::open_share(const std::string&) {}

std::uint64_t App::today_words() const {
  const std::int64_t count = stats::today_words();
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

void App::download_cloud_project(const std::string&) {}
void App::open_sync_restore() {}
void App::open_shelf_on(const std::string&, const std::string&) {}

// The typesetting run itself comes with the book preview; until then a run is only its generation
// and the cancel flag a later run or a mode switch sets.
void App::refresh_book_preview_async() {
  if (preview.book_preview_cancel) preview.book_preview_cancel->store(true);
  preview.book_preview_cancel = std::make_shared<std::atomic<bool>>(false);
  preview.book_preview_generation += 1;
  preview.book_preview_wanted = true;
}

}  // namespace tessomar_desktop
